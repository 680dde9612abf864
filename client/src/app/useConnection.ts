// The shell's connection concerns: the start-up reconnection from saved credentials, the outer
// retry loop on top of the transport's own retries, the connection banner, whether the terminal
// is shown, and the user's connect and disconnect.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useSessionStore } from '../link/sessionStore';
import type { ConnectionState } from '../link/protocol';
import {
  autoReconnectHeld,
  holdAutoReconnect,
  markStartupReconnection,
  releaseAutoReconnect,
  watchForFatalClose,
} from '../link/reconnectGate';
import { readLocal } from '../link/storage';
import { clearSavedCredentials, getVault, REFRESH_TOKEN_KEY, WS_URL_KEY } from '../link/vault';
import {
  BANNER_CONNECTED_MS,
  isCorruptedRefreshToken,
  MAX_RECONNECT_ATTEMPTS,
  nextBanner,
  retryDelayMs,
  type BannerState,
} from './appShell';

// The start-up reconnection runs once per page, however often the shell mounts.
let startupReconnectionRan = false;

/** Test hook: lets a test mount the shell again as if the page had just loaded. */
export function resetStartupReconnectionForTests(): void {
  startupReconnectionRan = false;
}

async function savedCredentials(): Promise<{ token: string; url: string } | null> {
  const token = await getVault()
    .get(REFRESH_TOKEN_KEY)
    .catch(() => null);
  const url = readLocal(WS_URL_KEY);
  return token && url ? { token, url } : null;
}

const NO_BANNER: BannerState = { banner: null, reconnecting: false, clearLater: false };

export interface Connection {
  /** The terminal (or the cockpit) is shown: a connection came up and was not ended. */
  terminalShown: boolean;
  banner: BannerState['banner'];
  /** Connects with a pairing token from the pairing screen. */
  connectFromPairing: (hostUrl: string, pairingToken: string) => void;
  /** Ends the connection; saved credentials stay. `hold`: no automatic reconnection follows. */
  disconnect: (hold: boolean) => void;
}

export function useConnection(): Connection {
  const connectionState = useSessionStore((state) => state.connectionState);
  const [terminalShown, setTerminalShown] = useState(false);
  const [banner, setBanner] = useState<BannerState>(NO_BANNER);
  const retryCount = useRef(0);
  const retryTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const previousState = useRef<ConnectionState>(connectionState);

  const cancelRetryTimer = () => {
    if (retryTimer.current !== undefined) clearTimeout(retryTimer.current);
    retryTimer.current = undefined;
  };

  const attemptReconnect = (credentials: { token: string; url: string }) => {
    console.info(`[App] Auto-reconnect attempt ${retryCount.current + 1}/${MAX_RECONNECT_ATTEMPTS}`);
    retryCount.current += 1;
    useSessionStore.getState().connectRefresh(credentials.url, credentials.token);
  };

  // Start-up reconnection from saved credentials.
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
        // A pairing link may have connected while the credentials were read.
        if (useSessionStore.getState().connectionState !== 'disconnected') return;
        attemptReconnect({ token, url });
      } finally {
        markStartupReconnection(false);
      }
    })();
  }, []);

  // Connection state: terminal shown, fatal-close watch, banner, outer retry loop. A layout
  // effect, so a connection that opened shows the terminal in the same task, not a frame later.
  useLayoutEffect(() => {
    const previous = previousState.current;
    previousState.current = connectionState;
    if (previous === connectionState) return;

    if (connectionState === 'connected') {
      setTerminalShown(true);
      watchForFatalClose(useSessionStore.getState().wsManager?.ws);
      // A connection that opened ends the failing streak; the loop stays armed for the next drop.
      if (retryCount.current > 1) retryCount.current = 1;
    } else if (connectionState === 'disconnected') {
      setTerminalShown(false);
    }

    setBanner((current) => nextBanner(current, previous, connectionState));

    if (connectionState !== 'disconnected') return;
    if (retryCount.current < 1 || retryCount.current > MAX_RECONNECT_ATTEMPTS) return;
    if (autoReconnectHeld()) {
      retryCount.current = 0;
      cancelRetryTimer();
      return;
    }
    if (retryCount.current >= MAX_RECONNECT_ATTEMPTS) {
      console.warn('[App] Max reconnect attempts reached, clearing storage and showing pairing');
      void clearSavedCredentials();
      retryCount.current = 0;
      return;
    }
    const delay = retryDelayMs(retryCount.current);
    console.info(`[App] Scheduling reconnect in ${delay}ms (attempt ${retryCount.current + 1})`);
    cancelRetryTimer();
    retryTimer.current = setTimeout(() => {
      retryTimer.current = undefined;
      void savedCredentials().then((credentials) => {
        // Another path (the pairing screen's reconnect, the user) may have connected meanwhile.
        if (!credentials || autoReconnectHeld()) return;
        if (useSessionStore.getState().connectionState !== 'disconnected') return;
        attemptReconnect(credentials);
      });
    }, delay);
  }, [connectionState]);

  useEffect(() => cancelRetryTimer, []);

  // The "connected" banner goes away after a while, unless the state changes first.
  useEffect(() => {
    if (!banner.clearLater) return;
    const timer = setTimeout(() => {
      if (useSessionStore.getState().connectionState === 'connected') {
        setBanner((current) => (current.banner === 'terminal.connected' ? { ...current, banner: null, clearLater: false } : current));
      }
    }, BANNER_CONNECTED_MS);
    return () => clearTimeout(timer);
  }, [banner, connectionState]);

  // The operations are stable for the life of the shell: children given them do not redraw.
  const operations = useRef<Pick<Connection, 'connectFromPairing' | 'disconnect'> | null>(null);
  if (!operations.current) {
    operations.current = {
      connectFromPairing: (hostUrl, pairingToken) => {
        releaseAutoReconnect();
        // A refresh token belongs to the host that issued it: pairing another host must not
        // offer it there (the new host would refuse it, and it would leave this machine). The
        // saved host is read from local storage at once; the removal is queued in the vault
        // before the read that answers the new connection's `welcome`, so the socket opens
        // without waiting for the credential store (in a fresh browser profile its first
        // operation creates the database).
        if (readLocal(WS_URL_KEY) !== hostUrl) void clearSavedCredentials();
        const store = useSessionStore.getState();
        store.setPairingToken(pairingToken);
        store.connect(hostUrl, pairingToken);
      },
      disconnect: (hold) => {
        if (hold) holdAutoReconnect();
        retryCount.current = 0;
        cancelRetryTimer();
        const store = useSessionStore.getState();
        store.disconnect();
        store.clearLines();
        setTerminalShown(false);
        setBanner(NO_BANNER);
      },
    };
  }

  return { terminalShown, banner: banner.banner, ...operations.current };
}
