// The session store: the client's one state container for everything about the host. It owns the
// single transport, answers the host's opening handshake, dispatches every incoming frame (first
// to the generic listeners, then by `type`) and offers the send operations every screen uses.
// A vanilla zustand store (importable from Node) with a thin selector hook on top; list fields
// are always replaced, never changed in place.
//
// Output frames are the hot path: a frame costs its parse, a constant-time append to the line
// record and the call into the terminal. It notifies no subscriber by itself; the line list's
// readers are told at most once per LINES_NOTICE_MS (a batched update), and the echo buffer and
// the diagnostics counters change without any notice (nothing draws them from the store).
import { useSyncExternalStore } from '../ui/kit';
import { createStore } from 'zustand/vanilla';
import { debugState, hexDump, isDebugEnabled } from './debugState';
import { LineRecord, type TerminalLine } from './lineRecord';
import {
  resizeMessage,
  terminalSpawnMessage,
  type ConnectionState,
  type FleetSession,
  type HostMessage,
  type OutgoingMessage,
  type UsageInfo,
  type ViralCardData,
  type Workspace,
} from './protocol';
import { t } from './catalog';
import { readLocal, removeLocal, writeLocal } from './storage';
import { WebSocketManager } from './transport';
import { OutputAcknowledger } from './outputAcks';
import { readOutputFrame } from './outputFrames';
import { REFRESH_TOKEN_KEY, SESSION_ID_KEY, TOKEN_IN_MESSAGE_KEY, WS_URL_KEY, getVault } from './vault';

export { MAX_KEPT_LINES, type TerminalLine } from './lineRecord';

/**
 * Receives a session's output. `parsed`, when given, is called once the data has been parsed by
 * the terminal (or will never be shown): that acknowledges it to a host that paces its output.
 */
/**
 * Takes a session's output: its text, or its UTF-8 bytes when it came that way (a binary frame;
 * the terminal component decodes those itself, and faster than it reads text).
 */
export type RawOutputHandler = (data: string | Uint8Array, parsed?: () => void) => void;

/**
 * Why the terminal has no session: the host closed it (the program exited), or the host refused
 * to start it. Shown in the terminal view with a way to start a new one; cleared by `welcome`.
 */
export type TerminalNotice =
  | { kind: 'closed'; exitCode: number | null }
  | { kind: 'refused'; code: string; message: string };
/**
 * Why the connection ended for good: another tab or device took the session over (close 4002), or
 * the host refused this device's credentials (a refused `auth`/`refresh`, close 4001), after which
 * the saved credentials are gone.
 */
export type ConnectionEnd = 'taken_over' | 'refused';

/** Offered every parsed frame, whatever its shape (object, array, null, number...). */
export type GenericListener = (message: unknown) => void;

export interface SessionState {
  /** Follows the current transport; also "disconnected" after a failed authentication. */
  connectionState: ConnectionState;
  wsManager: WebSocketManager | null;
  /** The last transport error report as "code: message". */
  errorMessage: string | null;
  /** The host's session id from the last `welcome`; null once the host closed it. */
  currentSessionId: string | null;
  /** Set by the application shell when the user connects from the pairing screen. */
  pairingToken: string | null;
  /** Whether the terminal `spawn` went out since the last `welcome`. */
  spawnSent: boolean;
  /** The terminal renderer's output sink. */
  rawOutputHandler: RawOutputHandler | null;
  /** Input sent but not yet echoed by the host; used only to trim the echo, never re-sent. */
  localBuffer: string;
  viralCardData: ViralCardData | null;
  genericListeners: GenericListener[];
  fleetSessions: FleetSession[];
  workspaces: Workspace[];
  usageInfo: UsageInfo | null;
  lines: TerminalLine[];
  /** The host URL the last `connect`/`connectRefresh` was given (before scheme rewriting). */
  hostUrl: string | null;
  /**
   * Whether the host accepted this connection's `auth` or `refresh`. A socket that is open but
   * not yet authenticated gets its requests refused, so screens wait for this, not for the open.
   */
  authenticated: boolean;
  /** The host answered `attach` as an unknown message: it streams one session per connection. */
  attachUnsupported: boolean;
  /** Why the terminal session ended or never started; null while it runs or is on its way. */
  terminalNotice: TerminalNotice | null;
  /** Why the host ended the connection for good; null while it runs or is retried. */
  connectionEnd: ConnectionEnd | null;
  /** The host stopped answering sent input on the last connection; cleared by the next frame. */
  stalled: boolean;
  /** Keystrokes typed while the connection was down, sent once the same session is back. */
  heldInput: string;

  setRawOutputHandler: (handler: RawOutputHandler | null) => void;
  setViralCardData: (data: ViralCardData | null) => void;
  setFleetSessions: (sessions: FleetSession[]) => void;
  setWorkspaces: (workspaces: Workspace[]) => void;
  setUsageInfo: (usage: UsageInfo | null) => void;
  setConnectionState: (state: ConnectionState) => void;
  setErrorMessage: (message: string | null) => void;
  setWsManager: (manager: WebSocketManager | null) => void;
  setCurrentSessionId: (sessionId: string | null) => void;
  setPairingToken: (token: string | null) => void;
  setSpawnSent: (sent: boolean) => void;
  /** Registers a listener; the returned function removes it (every entry of that function). */
  addGenericListener: (listener: GenericListener) => () => void;
  /** Replaces the transport with a new one for `hostUrl` and `token` and opens it. */
  connect: (hostUrl: string, token: string) => void;
  /** Same as `connect`, with the stored refresh token. */
  connectRefresh: (hostUrl: string, refreshToken: string) => void;
  addTerminalLine: (text: string, type?: string) => void;
  clearLines: () => void;
  /**
   * Sends input to the current session; while the connection is down or not yet authenticated it
   * is held (`heldInput`) and sent once the same session is back.
   */
  sendInput: (data: string) => void;
  /** Sends a `resize` for the current session; queued while the socket is not open. */
  sendResize: (cols: number, rows: number, mode?: string, comfortCols?: number) => void;
  /** Sends any message while connected; dropped otherwise. */
  sendMessage: (message: OutgoingMessage) => void;
  /** Ends the connection and the session on the client side. */
  disconnect: () => void;
  /**
   * Connects again with the saved refresh token (after a take-over by another tab, or after
   * "Disconnect"); never with a pairing code. False when no credentials are saved.
   */
  resume: () => Promise<boolean>;
  /** Tries to reconnect at once instead of waiting out the back-off. */
  retryNow: () => void;
  /**
   * Receives the output of session `sessionId` (its `scrollback` and `output` frames) for as long
   * as the returned function has not been called. A session other than the current one is
   * attached on the host (`attach`) while at least one watcher is registered, again after each
   * reconnection, and detached after the last watcher left.
   */
  watchSession: (sessionId: string, handler: RawOutputHandler) => () => void;
  /** Input for session `sessionId`: the current session's path, else an `input` naming it. */
  sendSessionInput: (sessionId: string, data: string) => void;
  /** A `resize` of session `sessionId` (columns and rows only), while connected. */
  sendSessionResize: (sessionId: string, cols: number, rows: number) => void;
  /**
   * Makes `sessionId` the terminal's current session: the host attaches it to this connection,
   * its recent output replaces the terminal's, and input goes to it. Nothing happens when the
   * host cannot attach (`attachUnsupported`) or the client is not authenticated.
   */
  switchSession: (sessionId: string) => void;
}

/**
 * Bound of the local echo buffer in UTF-16 code units; the oldest are dropped. Input a program
 * never echoes (full-screen keys, hidden passwords) would otherwise pile up without end.
 */
export const LOCAL_BUFFER_LIMIT = 4096;

/**
 * Bound of the input kept while the connection is down, in UTF-16 code units. A few lines typed
 * into a reconnecting terminal go out once the session is back; more than this is not kept, and
 * the terminal says so.
 */
export const HELD_INPUT_LIMIT = 1024;

/** The reason a host gives when it cannot write credentials (a full disk): a passing fault. */
export const TEMPORARY_AUTH_FAILURE = 'host cannot store credentials';

/**
 * The session the terminal ran on the last authenticated connection: a later connection that
 * gets another one tells the user that the previous shell is gone.
 */
let lastSpawnedSessionId: string | null = null;
/** Input typed while offline that did not fit `HELD_INPUT_LIMIT`, in code units. */
let heldInputDropped = 0;
/** Answers (`alert_response`) given while offline, sent after the next authentication. */
let heldAnswers: OutgoingMessage[] = [];

/** A line the client itself writes into the terminal (dim yellow), on a line of its own. */
function writeClientNotice(text: string): void {
  const data = `\r\n\x1b[33m${text}\x1b[0m\r\n`;
  const handler = sessionStore.getState().rawOutputHandler;
  if (handler) handler(data);
  // Not the host's output: nothing to acknowledge once it is shown.
  else holdOutput(data, () => undefined);
}

async function forgetSavedCredentials(): Promise<void> {
  const vault = getVault();
  await Promise.all([vault.remove(REFRESH_TOKEN_KEY), vault.remove(WS_URL_KEY)]).catch(() => undefined);
  removeLocal(SESSION_ID_KEY);
}

/** The line list: `lines` of every state object reads it. */
const lineRecord = new LineRecord();
/** The echo buffer: `localBuffer` of every state object reads and writes it. */
let echoBuffer = '';

/** Longest time a subscriber of `lines` waits to hear of output lines. */
export const LINES_NOTICE_MS = 200;
let linesNoticeTimer: ReturnType<typeof setTimeout> | null = null;

function noticeLinesLater(): void {
  if (linesNoticeTimer !== null) return;
  linesNoticeTimer = setTimeout(() => {
    linesNoticeTimer = null;
    mergeState({});
  }, LINES_NOTICE_MS);
}

function boundedEchoBuffer(buffer: string): string {
  return buffer.length > LOCAL_BUFFER_LIMIT ? buffer.slice(buffer.length - LOCAL_BUFFER_LIMIT) : buffer;
}

/** Columns and rows of the initial `spawn`, from the window; 80 × 24 without one. */
export function initialTerminalSize(): { cols: number; rows: number } {
  const scope = globalThis as { window?: unknown; innerWidth?: number; innerHeight?: number };
  if (typeof scope.window === 'undefined' || typeof scope.innerWidth !== 'number' || typeof scope.innerHeight !== 'number') {
    return { cols: 80, rows: 24 };
  }
  return {
    cols: Math.max(20, Math.floor(scope.innerWidth / 12)),
    rows: Math.max(4, Math.floor((scope.innerHeight - 80) / 20)),
  };
}

/** What is left of the echo buffer once `data` arrived from the host. */
export function trimEchoBuffer(buffer: string, data: string): string {
  if (buffer.length === 0 || data.length === 0) return buffer;
  if (data.startsWith(buffer)) return '';
  const limit = Math.min(buffer.length, data.length);
  let same = 0;
  while (same < limit && buffer.charCodeAt(same) === data.charCodeAt(same)) same += 1;
  return same > 0 ? buffer.slice(same) : buffer;
}

// The actions of every state object, shared through its prototype.
let sessionActions: object;

/** The latest resize asked for before the session was attached; sent right after the spawn. */
let resizeAfterSpawn: { cols: number; rows: number; mode?: string; comfortCols?: number } | null = null;

/**
 * The last size sent to the attached session: the same size reported again (a refit after a
 * font arrives, a screen shown again) is not sent twice. Forgotten at each authentication and
 * spawn, after which the host is told the size afresh.
 */
let lastSentResize: string | null = null;
const resizeKey = (sessionId: string, cols: number, rows: number, mode?: string, comfortCols?: number) =>
  `${sessionId} ${String(cols)}x${String(rows)} ${mode ?? ''} ${String(comfortCols ?? '')}`;

type StateUpdate = Partial<SessionState> | ((state: SessionState) => Partial<SessionState>);

/**
 * Output that arrived while no terminal view had registered its handler. The host answers a
 * `spawn` with the session's scrollback at once, usually before the terminal view has mounted;
 * dropping it would show a reattached shell as an empty screen. Nothing of it is dropped: a host
 * that paces its output sends no more than its window before the view acknowledges it; cleared
 * when a new connection starts.
 */
let heldOutput: Array<{ data: string | Uint8Array; parsed: () => void }> = [];

function holdOutput(data: string | Uint8Array, parsed: () => void): void {
  heldOutput.push({ data, parsed });
}

/** Drops output held for a terminal view that never came (a new connection, a disconnect). */
export function discardHeldOutput(): void {
  takeHeldOutput();
}

function takeHeldOutput(): Array<{ data: string | Uint8Array; parsed: () => void }> {
  const taken = heldOutput;
  heldOutput = [];
  return taken;
}

/** Acknowledges the terminal's parsed output to a host that paces it. */
const outputAcks = new OutputAcknowledger();
/** Whether the last `welcome` offered terminal output as binary frames (see outputFrames.ts). */
let binaryOutputOffered = false;

// ---- Several sessions on one connection --------------------------------------------------------

/** Output handlers of the sessions watched besides the terminal (the cockpit's panels). */
const sessionWatchers = new Map<string, Set<RawOutputHandler>>();

// The terminal's own session's recent output, so that a panel that starts watching it begins
// with its history as panels of other sessions do (the host sends those their scrollback on
// `attach`, but sends nothing for the session this connection already streams). Bounded by
// characters, about what the host keeps of a session; the oldest chunks go first.
const OWN_HISTORY_LIMIT = 256 * 1024;
let ownHistory: Array<string | Uint8Array> = [];
let ownHistoryHead = 0;
let ownHistoryLength = 0;
let ownHistorySession: string | null = null;

function rememberOwnOutput(sessionId: string | null, data: string | Uint8Array): void {
  if (sessionId !== ownHistorySession) forgetOwnOutput(sessionId);
  ownHistory.push(data);
  ownHistoryLength += data.length;
  while (ownHistoryLength > OWN_HISTORY_LIMIT && ownHistory.length - ownHistoryHead > 1) {
    ownHistoryLength -= ownHistory[ownHistoryHead].length;
    ownHistoryHead += 1;
  }
  // Drop the consumed front now and then instead of shifting on every chunk.
  if (ownHistoryHead > 1024) {
    ownHistory = ownHistory.slice(ownHistoryHead);
    ownHistoryHead = 0;
  }
}

function forgetOwnOutput(sessionId: string | null): void {
  ownHistory = [];
  ownHistoryHead = 0;
  ownHistoryLength = 0;
  ownHistorySession = sessionId;
}
/** The session the user switched the terminal to, re-attached after every reconnection. */
let preferredSessionId: string | null = null;
/** The session the terminal showed before the last switch, restored if the host refuses it. */
let switchedFrom: string | null = null;
const sessionSwitchListeners = new Set<() => void>();

/**
 * Called when the terminal's current session changes to another live session (a reattach from
 * the fleet): the terminal view clears its screen, as the new session's recent output follows.
 */
export function onSessionSwitch(listener: () => void): () => void {
  sessionSwitchListeners.add(listener);
  return () => sessionSwitchListeners.delete(listener);
}

function notifySessionSwitch(): void {
  for (const listener of sessionSwitchListeners) listener();
}

function attachExtra(sessionId: string): void {
  const { wsManager, authenticated, currentSessionId, attachUnsupported } = sessionStore.getState();
  if (!wsManager || !authenticated || attachUnsupported || sessionId === currentSessionId) return;
  wsManager.sendProtocol({ type: 'attach', session_id: sessionId });
}

/** Test hook: forgets watched sessions and the preferred session. */
export function resetSessionRoutingForTests(): void {
  sessionWatchers.clear();
  forgetOwnOutput(null);
  preferredSessionId = null;
  switchedFrom = null;
}

/**
 * The URL and URL token of a connection. A host that said it takes the token from the first
 * message alone (`token_in_url: false` in its `welcome`) gets no token in the URL, where browsers
 * print it on every failed reconnect and proxies log it; it gets the last session's id instead
 * ("?session="), so that its `welcome` can name the session this client had. Any other host gets
 * "?token=" as before.
 */
export function connectionTarget(hostUrl: string, token: string): { url: string; token: string } {
  if (readLocal(TOKEN_IN_MESSAGE_KEY) !== hostUrl) return { url: hostUrl, token };
  const sessionId = readLocal(SESSION_ID_KEY);
  return { url: sessionId ? `${hostUrl}?session=${encodeURIComponent(sessionId)}` : hostUrl, token: '' };
}

const sessionStore = createStore<SessionState>()((_zustandSet, get) => {
  const set = (update: StateUpdate) => mergeState(update);
  const openConnection = (hostUrl: string, token: string) => {
    // The old transport's "disconnected" report still reaches the store; the new state follows.
    get().wsManager?.disconnect();
    takeHeldOutput();
    outputAcks.stop();
    const target = connectionTarget(hostUrl, token);
    const manager: WebSocketManager = new WebSocketManager({
      url: target.url,
      token: target.token,
      // Each reconnection names the session this client has now: after a host restart the
      // session of the first connection is gone, and naming it would start a new shell each time.
      target: () => connectionTarget(hostUrl, token),
      // A replaced transport is silenced already; the identity checks make sure of it.
      onStateChange: (state) => {
        if (get().wsManager !== manager) return;
        // A newly opened socket has no session until the host's `welcome` names one: input typed
        // before it must not reach the host under the previous socket's session.
        if (state === 'connected') {
          set({ connectionState: state, currentSessionId: null, spawnSent: false, authenticated: false });
        } else set({ connectionState: state, authenticated: false });
      },
      onError: (code, message) => {
        if (get().wsManager !== manager) return;
        set({ errorMessage: `${code}: ${message}`, ...(code === 'connect_stalled' ? { stalled: true } : {}) });
      },
      onFatalClose: (code) => {
        if (get().wsManager !== manager) return;
        if (code === 4002) {
          console.warn('[sessionStore] Another tab or device took this session over');
          set({ connectionEnd: 'taken_over' });
          return;
        }
        // The host no longer knows this device (revoked, dropped, refused): its credentials are
        // of no use any more.
        console.warn('[sessionStore] The host refused this device; its saved credentials are forgotten');
        void forgetSavedCredentials();
        lastSpawnedSessionId = null;
        set({ connectionEnd: 'refused' });
      },
      onMessage: (text) => {
        if (get().wsManager === manager) dispatchHostMessage(text);
      },
      onBinaryMessage: (frame) => {
        if (get().wsManager === manager) dispatchHostFrame(frame);
      },
    });
    set({
      wsManager: manager,
      connectionState: 'connecting',
      hostUrl,
      authenticated: false,
      attachUnsupported: false,
      connectionEnd: null,
      stalled: false,
    });
    manager.connect();
  };

  const data = {
    connectionState: 'disconnected',
    wsManager: null,
    errorMessage: null,
    currentSessionId: null,
    pairingToken: null,
    spawnSent: false,
    rawOutputHandler: null,
    viralCardData: null,
    genericListeners: [],
    fleetSessions: [],
    workspaces: [],
    usageInfo: null,
    hostUrl: null,
    authenticated: false,
    attachUnsupported: false,
    terminalNotice: null,
    connectionEnd: null,
    stalled: false,
    heldInput: '',
  } satisfies Partial<SessionState>;

  const actions = {
    setRawOutputHandler: (rawOutputHandler) => {
      set({ rawOutputHandler });
      if (rawOutputHandler) for (const held of takeHeldOutput()) rawOutputHandler(held.data, held.parsed);
    },
    setViralCardData: (viralCardData) => set({ viralCardData }),
    setFleetSessions: (fleetSessions) => set({ fleetSessions }),
    setWorkspaces: (workspaces) => set({ workspaces }),
    setUsageInfo: (usageInfo) => set({ usageInfo }),
    setConnectionState: (connectionState) => set({ connectionState }),
    setErrorMessage: (errorMessage) => set({ errorMessage }),
    setWsManager: (wsManager) => set({ wsManager }),
    setCurrentSessionId: (currentSessionId) => set({ currentSessionId }),
    setPairingToken: (pairingToken) => set({ pairingToken }),
    setSpawnSent: (spawnSent) => set({ spawnSent }),

    addGenericListener: (listener) => {
      set({ genericListeners: [...get().genericListeners, listener] });
      return () => {
        set({ genericListeners: get().genericListeners.filter((entry) => entry !== listener) });
      };
    },

    connect: openConnection,
    connectRefresh: openConnection,

    addTerminalLine: (text, type = 'output') => {
      lineRecord.append(text, type);
      set({});
    },
    clearLines: () => {
      lineRecord.clear();
      set({});
    },

    // Straight from the key to the socket: no state update, so no subscriber runs on a keystroke.
    sendInput: (data) => {
      const { wsManager, currentSessionId, authenticated } = get();
      // A socket that is already closing (its close not reported yet) takes nothing either.
      if (!wsManager || !currentSessionId || !wsManager.isConnected() || !authenticated || !wsManager.sendInput(data, currentSessionId)) {
        holdInput(data);
        return;
      }
      debugState.inCount += 1;
      debugState.lastInHex = hexDump(data, 12);
      echoBuffer = boundedEchoBuffer(echoBuffer + data);
    },

    sendResize: (cols, rows, mode, comfortCols) => {
      const { wsManager, currentSessionId, spawnSent } = get();
      if (!wsManager || !currentSessionId) return;
      // Until the spawn the session is named but not attached: the host refuses a resize then,
      // so the latest one waits and follows the spawn.
      if (!spawnSent) {
        resizeAfterSpawn = { cols, rows, mode, comfortCols };
        return;
      }
      const size = resizeKey(currentSessionId, cols, rows, mode, comfortCols);
      if (size === lastSentResize) return;
      lastSentResize = size;
      wsManager.sendProtocol(resizeMessage(cols, rows, currentSessionId, mode, comfortCols));
    },

    sendMessage: (message) => {
      const { wsManager, authenticated } = get();
      if (wsManager && wsManager.isConnected() && authenticated) {
        wsManager.sendProtocol(message);
        return;
      }
      // An answer to an alert given while the host is away goes out once it is back.
      if (message.type === 'alert_response' && wsManager) heldAnswers.push(message);
    },

    resume: async () => {
      const token = await getVault()
        .get(REFRESH_TOKEN_KEY)
        .catch(() => null);
      const url = readLocal(WS_URL_KEY);
      if (!token || !url) return false;
      get().connectRefresh(url, token);
      return true;
    },

    retryNow: () => {
      get().wsManager?.retryNow();
    },

    disconnect: () => {
      const { wsManager } = get();
      if (!wsManager) return;
      wsManager.disconnect();
      resizeAfterSpawn = null;
      takeHeldOutput();
      outputAcks.stop();
      echoBuffer = '';
      lastSpawnedSessionId = null;
      heldInputDropped = 0;
      heldAnswers = [];
      set({
        wsManager: null,
        connectionState: 'disconnected',
        currentSessionId: null,
        spawnSent: false,
        authenticated: false,
        connectionEnd: null,
        stalled: false,
        heldInput: '',
      });
    },

    watchSession: (sessionId, handler) => {
      let handlers = sessionWatchers.get(sessionId);
      if (!handlers) {
        handlers = new Set();
        sessionWatchers.set(sessionId, handlers);
        attachExtra(sessionId);
      }
      handlers.add(handler);
      if (sessionId === get().currentSessionId && sessionId === ownHistorySession) {
        for (let index = ownHistoryHead; index < ownHistory.length; index += 1) handler(ownHistory[index]);
      }
      return () => {
        const current = sessionWatchers.get(sessionId);
        if (!current || !current.delete(handler) || current.size > 0) return;
        sessionWatchers.delete(sessionId);
        const { wsManager, authenticated, currentSessionId } = get();
        if (wsManager && authenticated && sessionId !== currentSessionId && !get().attachUnsupported) {
          wsManager.sendProtocol({ type: 'detach', session_id: sessionId });
        }
      };
    },

    sendSessionInput: (sessionId, data) => {
      const { wsManager, currentSessionId } = get();
      if (sessionId === currentSessionId) {
        get().sendInput(data);
        return;
      }
      if (wsManager && wsManager.isConnected() && get().authenticated) wsManager.sendInput(data, sessionId);
    },

    sendSessionResize: (sessionId, cols, rows) => {
      const { wsManager, authenticated } = get();
      if (wsManager && authenticated && wsManager.isConnected()) {
        wsManager.sendProtocol(resizeMessage(cols, rows, sessionId));
      }
    },

    switchSession: (sessionId) => {
      const { wsManager, authenticated, currentSessionId, attachUnsupported } = get();
      if (!wsManager || !authenticated || attachUnsupported || sessionId === currentSessionId) return;
      console.info('[sessionStore] Switching the terminal to session', sessionId);
      switchedFrom = currentSessionId;
      preferredSessionId = sessionId;
      echoBuffer = '';
      forgetOwnOutput(sessionId);
      mergeState({ currentSessionId: sessionId });
      notifySessionSwitch();
      wsManager.sendProtocol({ type: 'attach', session_id: sessionId });
    },
  } satisfies Partial<SessionState>;

  // Actions live on the prototype of every state object: they are read as state fields all the
  // same, but an update copies only the data fields. `lines` and `localBuffer` live there too, as
  // accessors over the line record and the echo buffer: an update copies neither, and setting
  // them (setState({ lines: [] })) writes through.
  Object.defineProperties(actions, {
    lines: {
      get: () => lineRecord.toArray(),
      set: (lines: TerminalLine[]) => lineRecord.replace(lines),
      enumerable: true,
    },
    localBuffer: {
      get: () => echoBuffer,
      set: (buffer: string) => {
        echoBuffer = boundedEchoBuffer(buffer);
      },
      enumerable: true,
    },
  });
  sessionActions = actions;
  return Object.assign(Object.create(actions) as typeof actions, data) as unknown as SessionState;
});

/**
 * Shallow merge into a new state object. The container's own merge (Object.assign onto an empty
 * object) turns a state of this many fields into a slow dictionary-mode object on every update;
 * here the new object takes the actions from its prototype and copies only the data fields. This
 * runs once per output frame.
 */
function mergeState(update: StateUpdate): void {
  sessionStore.setState((state) => {
    const next = Object.create(sessionActions) as SessionState;
    return Object.assign(next, state, typeof update === 'function' ? update(state) : update);
  }, true);
}

/** The store's hook: re-renders the component when the selected value changes by identity. */
function useSessionStoreHook(): SessionState;
function useSessionStoreHook<T>(selector: (state: SessionState) => T): T;
function useSessionStoreHook<T>(selector?: (state: SessionState) => T): T | SessionState {
  const select = selector ?? ((state: SessionState) => state);
  return useSyncExternalStore(sessionStore.subscribe, () => select(sessionStore.getState()));
}

export const useSessionStore = Object.assign(useSessionStoreHook, {
  getState: sessionStore.getState,
  /** Shallow merge of the given fields; with `replace`, the given object becomes the state. */
  setState: (update: StateUpdate, replace?: boolean): void => {
    if (!replace) {
      mergeState(update);
      return;
    }
    // A replacing object keeps the actions even when it was built without them; the line list
    // and the echo buffer start empty unless it names them.
    sessionStore.setState((state) => {
      const next = Object.create(sessionActions) as SessionState;
      lineRecord.clear();
      echoBuffer = '';
      return Object.assign(next, typeof update === 'function' ? update(state) : update);
    }, true);
  },
  subscribe: sessionStore.subscribe,
  getInitialState: sessionStore.getInitialState,
});

export const selectConnectionState = (state: SessionState): ConnectionState => state.connectionState;
export const selectTerminalLines = (state: SessionState): TerminalLine[] => state.lines;

// ---- Dispatch ----------------------------------------------------------------------------------

/** Thrown by a handler that cannot use a message; the dispatcher keeps the frame as a line. */
class UnusableMessage extends Error {}

/**
 * Handles one frame from the host. Never throws: a frame that is not JSON, or a message whose
 * handling fails, is kept as a line of the line list and the connection goes on.
 */
export function dispatchHostMessage(text: string): void {
  let message: unknown;
  try {
    message = JSON.parse(text);
  } catch {
    if (sessionStore.getState().stalled) mergeState({ stalled: false });
    sessionStore.getState().addTerminalLine(text, 'output');
    return;
  }
  dispatchParsed(message, text);
}

/**
 * Handles one binary frame from the host: terminal output (see outputFrames.ts), offered to the
 * listeners and the store as the message it stands for. A frame that is not one is kept as a
 * line, like a text frame that is not JSON.
 */
export function dispatchHostFrame(frame: ArrayBuffer): void {
  const message = readOutputFrame(frame);
  if (message === null) {
    if (sessionStore.getState().stalled) mergeState({ stalled: false });
    sessionStore.getState().addTerminalLine(new TextDecoder().decode(frame), 'output');
    return;
  }
  dispatchParsed(message, message.data);
}

/** `text` is kept as a line when the message's handling fails. */
function dispatchParsed(message: unknown, text: string): void {
  if (sessionStore.getState().stalled) mergeState({ stalled: false });
  const listeners = sessionStore.getState().genericListeners;
  for (let index = 0; index < listeners.length; index += 1) {
    try {
      listeners[index](message);
    } catch {
      // A failing listener must not keep the message from the others or from the store.
    }
  }
  try {
    handleHostMessage(message);
  } catch {
    sessionStore.getState().addTerminalLine(text, 'output');
  }
}

function handleHostMessage(value: unknown): void {
  if (value === null) throw new UnusableMessage('null message');
  // Numbers, strings, booleans and arrays carry no `type`: nothing to handle.
  if (typeof value !== 'object' || Array.isArray(value)) return;
  const message = value as HostMessage;
  switch (message.type) {
    case 'welcome':
      return handleWelcome(message);
    case 'auth_result':
      return handleAuthResult(message);
    case 'output':
      return handleOutput(message, true);
    case 'scrollback':
      return handleOutput(message, false);
    case 'session_status':
      return handleSessionStatus(message);
    case 'sessions_list':
      if (!Array.isArray(message.sessions)) throw new UnusableMessage('sessions is not a list');
      mergeState({ fleetSessions: message.sessions as FleetSession[] });
      return;
    case 'workspaces_list':
      if (!Array.isArray(message.workspaces)) throw new UnusableMessage('workspaces is not a list');
      mergeState({ workspaces: message.workspaces as Workspace[] });
      return;
    case 'usage_info':
      mergeState({ usageInfo: message as UsageInfo });
      return;
    case 'viral_card':
      mergeState({ viralCardData: message as ViralCardData });
      return;
    case 'error':
      console.error('[sessionStore] Server error:', message.code, message.message);
      handleAttachRefusal(message);
      if (isSpawnRefusal(message)) {
        pendingSpawnId = null;
        mergeState({
          spawnSent: false,
          terminalNotice: { kind: 'refused', code: String(message.code ?? ''), message: String(message.message ?? '') },
        });
      }
      return;
    default:
      return;
  }
}

/**
 * A host that does not know `attach` answers it as an unknown message; one that knows it refuses
 * a session it does not have (or that belongs to another device) with SESSION_NOT_FOUND.
 */
function handleAttachRefusal(message: HostMessage): void {
  const text = typeof message.message === 'string' ? message.message : '';
  const unknownAttach = message.code === 'UNKNOWN_TYPE' && text.includes('"attach"');
  const refused = message.code === 'SESSION_NOT_FOUND' && typeof message.session_id === 'string';
  if (!unknownAttach && !refused) return;
  const state = sessionStore.getState();
  const refusedId = refused ? (message.session_id as string) : preferredSessionId;
  if (unknownAttach) mergeState({ attachUnsupported: true });
  if (refusedId !== null && refusedId === preferredSessionId) preferredSessionId = null;
  // A switch the host refused goes back to the session the terminal showed before.
  if (refusedId !== null && refusedId === state.currentSessionId && switchedFrom !== null) {
    const previous = switchedFrom;
    switchedFrom = null;
    mergeState({ currentSessionId: previous });
  }
}

// ---- The terminal session's end --------------------------------------------------------------

/**
 * The session whose terminal `spawn` went out and that has not answered yet (no output, no
 * status): an `error` in that time may be the host refusing to start it.
 */
let pendingSpawnId: string | null = null;

/** Error codes with which a host refuses to start a terminal session. */
const SPAWN_REFUSAL_CODES = new Set(['TOO_MANY_SESSIONS', 'SPAWN_FAILED', 'AGENT_NOT_INSTALLED', 'BAD_SESSION']);

/**
 * Whether an `error` is the answer to the pending terminal `spawn`. Replies carry no request id:
 * a host that names the session in its refusal is believed; otherwise only the codes a refused
 * spawn gets count, so a console screen's failing request never ends the terminal.
 */
function isSpawnRefusal(message: HostMessage): boolean {
  if (pendingSpawnId === null) return false;
  if (typeof message.session_id === 'string') return message.session_id === pendingSpawnId;
  return typeof message.code === 'string' && SPAWN_REFUSAL_CODES.has(message.code);
}

function handleSessionStatus(message: HostMessage): void {
  if (message.status !== 'closed') return;
  const { currentSessionId } = sessionStore.getState();
  // Another session of this device (a cockpit panel's) closing leaves the terminal's alone.
  if (typeof message.session_id === 'string' && currentSessionId !== null && message.session_id !== currentSessionId) return;
  pendingSpawnId = null;
  if (preferredSessionId === currentSessionId) preferredSessionId = null;
  const exitCode = typeof message.exit_code === 'number' ? message.exit_code : null;
  mergeState({ currentSessionId: null, spawnSent: false, terminalNotice: { kind: 'closed', exitCode } });
}

function handleWelcome(message: HostMessage): void {
  const sessionId = typeof message.session_id === 'string' && message.session_id ? message.session_id : null;
  const { hostUrl } = sessionStore.getState();
  if (hostUrl) {
    if (message.token_in_url === false) writeLocal(TOKEN_IN_MESSAGE_KEY, hostUrl);
    else if (readLocal(TOKEN_IN_MESSAGE_KEY) === hostUrl) removeLocal(TOKEN_IN_MESSAGE_KEY);
  }
  pendingSpawnId = null;
  mergeState({ currentSessionId: sessionId, spawnSent: false, terminalNotice: null, authenticated: false });
  const manager = sessionStore.getState().wsManager;
  if (!manager) return;
  binaryOutputOffered = message.binary_output === true;
  const window = typeof message.output_window === 'number' ? message.output_window : 0;
  outputAcks.start(window, (ackSessionId, length) => {
    const state = sessionStore.getState();
    // Only on the connection that announced the window, once it has authenticated.
    if (state.wsManager !== manager || !state.authenticated) return;
    manager.sendProtocol({ type: 'output_ack', session_id: ackSessionId, length });
  });
  // The answer goes to the transport that received this welcome, even if it has been replaced
  // by the time the vault answers.
  void getVault()
    .get(REFRESH_TOKEN_KEY)
    .catch(() => null)
    .then((refreshToken) => {
      if (refreshToken) {
        manager.sendRefresh(refreshToken, sessionId);
        return;
      }
      const { pairingToken } = sessionStore.getState();
      if (pairingToken) {
        console.warn('[ZQX-DBG] welcome: sending auth with pairing_token (no refresh token stored)');
        manager.sendAuth(pairingToken);
      } else {
        console.warn('[ZQX-DBG] welcome: no refresh token AND no pairing token — auth will fail');
      }
    });
}

function handleAuthResult(message: HostMessage): void {
  // Only a real boolean counts: anything else must neither spawn nor wipe saved credentials.
  if (typeof message.ok !== 'boolean') throw new UnusableMessage('auth_result without ok');
  debugState.auth = message.ok ? 'ok' : 'fail';
  console.warn(`[ZQX-DBG] auth_result: ok=${message.ok}`);
  const vault = getVault();

  if (!message.ok) {
    console.error('[sessionStore] Auth failed:', message.reason);
    if (message.reason === TEMPORARY_AUTH_FAILURE) {
      // The host could not write (a full disk): the credentials are still good, and the
      // transport tries again after the host's close.
      mergeState({ authenticated: false });
      return;
    }
    void forgetSavedCredentials();
    lastSpawnedSessionId = null;
    mergeState({ connectionState: 'disconnected', authenticated: false, connectionEnd: 'refused' });
    return;
  }
  mergeState({ authenticated: true });
  lastSentResize = null;

  const state = sessionStore.getState();
  if (typeof message.refreshToken === 'string' && message.refreshToken) {
    void vault.set(REFRESH_TOKEN_KEY, message.refreshToken);
  }
  if (state.hostUrl) void vault.set(WS_URL_KEY, state.hostUrl);
  writeLocal(SESSION_ID_KEY, state.currentSessionId ?? '');

  const { wsManager, currentSessionId, spawnSent } = state;
  // Asks for the output as binary frames and paced by acknowledgements, before any is streamed.
  if (wsManager && binaryOutputOffered) wsManager.sendProtocol({ type: 'output_binary' });
  if (wsManager && outputAcks.enabled) {
    wsManager.sendProtocol({ type: 'output_ack', session_id: currentSessionId ?? '', length: 0 });
  }
  if (wsManager && currentSessionId && !spawnSent) {
    const { cols, rows } = initialTerminalSize();
    debugState.spawn = 'sent';
    debugState.cols = cols;
    debugState.rows = rows;
    console.warn(`[ZQX-DBG] spawn: sending spawn cols=${cols} rows=${rows} session_id=${currentSessionId}`);
    const sameSession = lastSpawnedSessionId === null || lastSpawnedSessionId === currentSessionId;
    // Above the new shell's prompt: the old screen stays, and the user must not take it for live.
    if (!sameSession) writeClientNotice(t('connection.previous_shell_ended'));
    lastSpawnedSessionId = currentSessionId;
    wsManager.sendProtocol(terminalSpawnMessage(cols, rows, currentSessionId));
    pendingSpawnId = currentSessionId;
    // The held size goes out before the state says "spawned": a subscriber may report the size
    // again at once, and it must find it already sent.
    const held = resizeAfterSpawn;
    resizeAfterSpawn = null;
    lastSentResize = held ? resizeKey(currentSessionId, held.cols, held.rows, held.mode, held.comfortCols) : null;
    if (held) wsManager.sendProtocol(resizeMessage(held.cols, held.rows, currentSessionId, held.mode, held.comfortCols));
    mergeState({ spawnSent: true });
    reattachAfterAuth(currentSessionId);
    sendHeldInput(wsManager, currentSessionId, sameSession);
  } else {
    const hasManager = Boolean(wsManager);
    const hasSession = Boolean(currentSessionId);
    debugState.spawn = `skipped(ws=${hasManager},sid=${hasSession},sent=${spawnSent})`;
    console.warn(
      `[ZQX-DBG] spawn: NOT sent (wsManager=${hasManager} sid=${currentSessionId} spawnSent=${spawnSent})`,
    );
  }
}

/** Keeps input typed while the connection is down, up to HELD_INPUT_LIMIT. */
function holdInput(data: string): void {
  const { wsManager, heldInput } = sessionStore.getState();
  // No connection at all (never connected, or ended by the user): there is nothing to resume.
  if (!wsManager) return;
  const room = HELD_INPUT_LIMIT - heldInput.length;
  if (room <= 0) {
    heldInputDropped += data.length;
    return;
  }
  if (data.length > room) heldInputDropped += data.length - room;
  mergeState({ heldInput: heldInput + data.slice(0, Math.max(0, room)) });
}

/**
 * After a (re)authentication: the held answers go out, and the held input when the session is
 * the one it was typed for; otherwise the terminal says it was not sent.
 */
function sendHeldInput(wsManager: WebSocketManager, sessionId: string, sameSession: boolean): void {
  const answers = heldAnswers;
  heldAnswers = [];
  for (const answer of answers) wsManager.sendProtocol(answer);
  const { heldInput } = sessionStore.getState();
  const dropped = heldInputDropped;
  heldInputDropped = 0;
  if (heldInput === '' && dropped === 0) return;
  mergeState({ heldInput: '' });
  if (sameSession && heldInput !== '') {
    // A socket closed again meanwhile keeps it for the next connection.
    if (!wsManager.sendInput(heldInput, sessionId)) {
      heldInputDropped = dropped;
      mergeState({ heldInput });
      return;
    }
    echoBuffer = boundedEchoBuffer(echoBuffer + heldInput);
  }
  const lost = sameSession ? dropped : dropped + heldInput.length;
  if (lost > 0) writeClientNotice(t('connection.input_not_sent', { count: String(lost) }));
}

/** After a (re)authentication: the switched-to session and the watched ones stream again. */
function reattachAfterAuth(welcomeSessionId: string): void {
  const { wsManager } = sessionStore.getState();
  if (!wsManager) return;
  if (preferredSessionId !== null && preferredSessionId !== welcomeSessionId) {
    switchedFrom = welcomeSessionId;
    mergeState({ currentSessionId: preferredSessionId });
    notifySessionSwitch();
    wsManager.sendProtocol({ type: 'attach', session_id: preferredSessionId });
  }
  for (const sessionId of sessionWatchers.keys()) attachExtra(sessionId);
}

// Reading the page's address builds a new string each time: once per frame of a stream adds up.
// The answer is kept for as long as the page's location object stays the same one.
let diagnosticsLocation: unknown = null;
let diagnostics = false;

function diagnosticsAsked(): boolean {
  const location = (globalThis as { location?: unknown }).location;
  if (location !== diagnosticsLocation) {
    diagnosticsLocation = location;
    diagnostics = isDebugEnabled();
  }
  return diagnostics;
}

function handleOutput(message: HostMessage, trimEcho: boolean): void {
  // A binary frame's output (see outputFrames.ts) goes on as its bytes, with the length the host
  // counted; its text is decoded only where it is read (the echo, the line list).
  const bytes = message.bytes instanceof Uint8Array ? message.bytes : undefined;
  if (bytes === undefined && typeof message.data !== 'string') throw new UnusableMessage('output without data');
  const data = bytes ?? (message.data as string);
  const units = bytes !== undefined && typeof message.units === 'number' ? message.units : data.length;
  const sessionId = typeof message.session_id === 'string' && message.session_id !== '' ? message.session_id : null;
  const { currentSessionId } = sessionStore.getState();
  // Another session's frame (a cockpit panel's) is not the terminal's, nor its line list's.
  const forTerminal = sessionId === null || sessionId === currentSessionId;
  const watchers = sessionId === null ? undefined : sessionWatchers.get(sessionId);
  const views = (watchers?.size ?? 0) + (forTerminal ? 1 : 0);
  const parsed = outputAcks.receipt(sessionId ?? currentSessionId ?? '', units, views);
  if (watchers) for (const watcher of watchers) watcher(data, parsed);
  if (!forTerminal) return;
  pendingSpawnId = null;
  rememberOwnOutput(sessionStore.getState().currentSessionId, data);
  debugState.outCount += 1;
  debugState.outBytes += units;
  // One line per frame costs the page dearly in a stream: only when diagnostics are asked for.
  if (diagnosticsAsked()) {
    console.warn(`[ZQX-DBG] ${trimEcho ? 'output' : 'scrollback'}: session=${String(message.session_id)} len=${units}`);
  }
  if (trimEcho && echoBuffer.length > 0) echoBuffer = trimEchoBuffer(echoBuffer, message.data as string);
  lineRecord.append(data, 'output');
  noticeLinesLater();
  const handler = sessionStore.getState().rawOutputHandler;
  if (handler) handler(data, parsed);
  else holdOutput(data, parsed);
}
