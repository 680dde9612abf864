// The shell's connection concerns: the start-up reconnection from saved credentials, whether the
// terminal is shown, the connection banner, the prompt retries (network back, page visible, the
// user's "reconnect now"), taking a session back from another tab, and the user's connect and
// disconnect. The transport retries a lost connection by itself for as long as the host has not
// refused the credentials; the terminal and its lines stay on screen meanwhile.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { pairCodeFromFragment } from '../link/pairing';
import { useSessionStore } from '../link/sessionStore';
import type { ConnectionState } from '../link/protocol';
import { holdAutoReconnect, markStartupReconnection, releaseAutoReconnect, watchForFatalClose } from '../link/reconnectGate';
import { readLocal } from '../link/storage';
import { clearSavedCredentials, getVault, REFRESH_TOKEN_KEY, WS_URL_KEY } from '../link/vault';
import { BANNER_CONNECTED_MS, connectionBanner, isCorruptedRefreshToken, type ConnectionBanner } from './appShell';

// The start-up reconnection runs once per page, however often the shell mounts.
// Read as the page loads: pairing takes the code out of the address as soon as it starts.
const OPENED_WITH_PAIR_LINK = typeof location !== 'undefined' && pairCodeFromFragment(location.hash) !== null;
let startupReconnectionRan = false;

/** Test hook: lets a test mount the shell again as if the page had just loaded. */
export function resetStartupReconnectionForTests(): void {
  startupReconnectionRan = false;
}

export interface Connection {
  /** The terminal (or the cockpit) is shown: a connection came up and was not ended. */
  terminalShown: boolean;
  banner: ConnectionBanner | null;
  /** Connects with a pairing token from the pairing screen. */
  connectFromPairing: (hostUrl: string, pairingToken: string) => void;
  /** Ends the connection; saved credentials stay. `hold`: no automatic reconnection follows. */
  disconnect: (hold: boolean) => void;
  /** Tries at once instead of waiting out the back-off. */
  retryNow: () => void;
  /** Takes the session back from another tab or device, with the saved refresh token. */
  takeBack: () => void;
}

/**
 * Connects with a pairing token (the pairing screen's, or the page's own pairing link as the page
 * starts). A refresh token belongs to the host that issued it: pairing another host must not offer
 * it there (the new host would refuse it, and it would leave this machine). The saved host is read
 * from local storage at once; the removal is queued in the vault before the read that answers the
 * new connection's `welcome`, which the vault then answers from memory, so the socket and its
 * handshake never wait for the credential store (in a fresh browser profile its first operation
 * creates the database).
 */
export function connectWithPairingToken(hostUrl: string, pairingToken: string): void {
  releaseAutoReconnect();
  if (readLocal(WS_URL_KEY) !== hostUrl) void clearSavedCredentials();
  const store = useSessionStore.getState();
  store.setPairingToken(pairingToken);
  store.connect(hostUrl, pairingToken);
}

function retryNow(): void {
  useSessionStore.getState().retryNow();
}

function takeBack(): void {
  releaseAutoReconnect();
  void useSessionStore
    .getState()
    .resume()
    .then((resumed) => {
      if (!resumed) console.warn('[App] No saved credentials to take the session back with');
    });
}

export function useConnection(): Connection {
  const connectionState = useSessionStore((state) => state.connectionState);
  const connectionEnd = useSessionStore((state) => state.connectionEnd);
  const stalled = useSessionStore((state) => state.stalled);
  const [terminalShown, setTerminalShown] = useState(false);
  // An attempt failed since the connection was last up; and when it came back.
  const [down, setDown] = useState(false);
  const downRef = useRef(false);
  const [backAt, setBackAt] = useState<number | null>(null);
  const [now, setNow] = useState(() => Date.now());
  // From "disconnected": a connection the page's pairing link opened before the shell's first
  // render counts as one that just came up (the terminal shows, the fatal-close watch starts).
  const previousState = useRef<ConnectionState>('disconnected');

  // Start-up reconnection from saved credentials. The terminal shows at once, with its banner
  // while the host is away, instead of the pairing screen.
  useEffect(() => {
    if (startupReconnectionRan) return;
    startupReconnectionRan = true;
    markStartupReconnection(true);
    void (async () => {
      try {
        const token = await getVault()
          .get(REFRESH_TOKEN_KEY)
          .catch(() => null);
        const url = readLocal(WS_URL_KEY);
        if (!token || !url) {
          console.info('[App] No saved credentials for auto-reconnect');
          return;
        }
        if (isCorruptedRefreshToken(token)) {
          console.warn('[App] Corrupted refresh token detected, clearing storage');
          await clearSavedCredentials();
          return;
        }
        // A page opened with a pairing link pairs with it: the user asked for that host.
        if (OPENED_WITH_PAIR_LINK || pairCodeFromFragment(location.hash) !== null) return;
        // A pairing link may have connected while the credentials were read.
        if (useSessionStore.getState().connectionState !== 'disconnected') return;
        console.info('[App] Reconnecting with the saved credentials');
        useSessionStore.getState().connectRefresh(url, token);
        setTerminalShown(true);
      } finally {
        markStartupReconnection(false);
      }
    })();
  }, []);

  // Connection state: terminal shown, fatal-close watch, the banner's inputs. A layout effect,
  // so a connection that opened shows the terminal in the same task, not a frame later.
  useLayoutEffect(() => {
    const previous = previousState.current;
    previousState.current = connectionState;
    if (previous === connectionState) return;
    if (connectionState === 'connected') {
      setTerminalShown(true);
      watchForFatalClose(useSessionStore.getState().wsManager?.ws);
      if (downRef.current) setBackAt(Date.now());
      downRef.current = false;
      setDown(false);
    } else if (connectionState === 'error' || connectionState === 'reconnecting') {
      downRef.current = true;
      setDown(true);
      setBackAt(null);
    }
  }, [connectionState]);

  // Credentials the host refused are gone: pairing is the only way on.
  useEffect(() => {
    if (connectionEnd !== 'refused') return;
    holdAutoReconnect();
    setTerminalShown(false);
    downRef.current = false;
    setDown(false);
  }, [connectionEnd]);

  // The countdown of the next attempt, once a second while one is planned.
  useEffect(() => {
    if (connectionState !== 'reconnecting') return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [connectionState]);

  // The "connected" banner goes away after a while.
  useEffect(() => {
    if (backAt === null) return;
    const timer = setTimeout(() => setBackAt(null), BANNER_CONNECTED_MS);
    return () => clearTimeout(timer);
  }, [backAt]);

  // The network came back, or the page is in view again (a phone woken up, a tab brought to the
  // front): a connection that is down is tried at once, one that looks up is asked whether it
  // still answers (a socket can die silently while the machine sleeps).
  useEffect(() => {
    const wake = () => {
      const store = useSessionStore.getState();
      if (store.connectionState === 'connected') store.wsManager?.watchEcho();
      else store.retryNow();
    };
    const visible = () => {
      if (document.visibilityState === 'visible') wake();
    };
    window.addEventListener('online', wake);
    document.addEventListener('visibilitychange', visible);
    return () => {
      window.removeEventListener('online', wake);
      document.removeEventListener('visibilitychange', visible);
    };
  }, []);

  // The operations are stable for the life of the shell: children given them do not redraw.
  const operations = useRef<Omit<Connection, 'terminalShown' | 'banner'> | null>(null);
  if (!operations.current) {
    operations.current = {
      connectFromPairing: connectWithPairingToken,
      disconnect: (hold) => {
        if (hold) holdAutoReconnect();
        const store = useSessionStore.getState();
        store.disconnect();
        store.clearLines();
        setTerminalShown(false);
        downRef.current = false;
        setDown(false);
        setBackAt(null);
      },
      retryNow,
      takeBack,
    };
  }

  const banner = terminalShown
    ? connectionBanner({
        state: connectionState,
        connectionEnd,
        stalled,
        down,
        recentlyBack: backAt !== null,
        nextAttemptAt: useSessionStore.getState().wsManager?.nextAttemptAt ?? null,
        now,
      })
    : null;
  return { terminalShown, banner, ...operations.current };
}
