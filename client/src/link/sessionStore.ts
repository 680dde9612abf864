// The session store: the client's one state container for everything about the host. It owns the
// single transport, answers the host's opening handshake, dispatches every incoming frame (first
// to the generic listeners, then by `type`) and offers the send operations every screen uses.
// A vanilla zustand store (importable from Node) with a thin selector hook on top; list fields
// are always replaced, never changed in place.
import { useSyncExternalStore } from 'preact/compat';
import { createStore } from 'zustand/vanilla';
import { debugState, hexDump } from '../terminal/debugState';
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
import { removeLocal, writeLocal } from './storage';
import { WebSocketManager } from './transport';
import { REFRESH_TOKEN_KEY, SESSION_ID_KEY, WS_URL_KEY, getVault } from './vault';

/** One entry of the line list. */
export interface TerminalLine {
  /** 1 for the first line of the page's life, then one more per line; never reset. */
  id: number;
  /** The frame's or output chunk's text, not split at line breaks. */
  text: string;
  /** Milliseconds since the epoch when the line was added. */
  timestamp: number;
  type: string;
}

export type RawOutputHandler = (data: string) => void;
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
  /** Sends input to the current session; dropped unless connected with a session. */
  sendInput: (data: string) => void;
  /** Sends a `resize` for the current session; queued while the socket is not open. */
  sendResize: (cols: number, rows: number, mode?: string, comfortCols?: number) => void;
  /** Sends any message while connected; dropped otherwise. */
  sendMessage: (message: OutgoingMessage) => void;
  /** Ends the connection and the session on the client side. */
  disconnect: () => void;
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

/** The line list keeps this many older lines before appending a new one (so 501 at most). */
export const MAX_KEPT_LINES = 500;
/**
 * Bound of the local echo buffer in UTF-16 code units; the oldest are dropped. Input a program
 * never echoes (full-screen keys, hidden passwords) would otherwise pile up without end.
 */
export const LOCAL_BUFFER_LIMIT = 4096;

let nextLineId = 1;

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

// A new list per line (selectors compare by identity), built with one allocation and one copy:
// this runs for every output frame.
function appendLine(lines: TerminalLine[], text: string, type: string): TerminalLine[] {
  const start = lines.length > MAX_KEPT_LINES ? lines.length - MAX_KEPT_LINES : 0;
  const count = lines.length - start;
  const next = new Array<TerminalLine>(count + 1);
  for (let index = 0; index < count; index += 1) next[index] = lines[start + index];
  next[count] = { id: nextLineId++, text, timestamp: Date.now(), type };
  return next;
}

// The actions of every state object, shared through its prototype.
let sessionActions: object;

/** The latest resize asked for before the session was attached; sent right after the spawn. */
let resizeAfterSpawn: { cols: number; rows: number; mode?: string; comfortCols?: number } | null = null;

type StateUpdate = Partial<SessionState> | ((state: SessionState) => Partial<SessionState>);

/**
 * Output that arrived while no terminal view had registered its handler. The host answers a
 * `spawn` with the session's scrollback at once, usually before the terminal view has mounted;
 * dropping it would show a reattached shell as an empty screen. Bounded in UTF-16 code units,
 * oldest frames dropped; cleared when a new connection starts.
 */
const HELD_OUTPUT_LIMIT = 1024 * 1024;
let heldOutput: string[] = [];
let heldOutputLength = 0;

function holdOutput(data: string): void {
  heldOutput.push(data);
  heldOutputLength += data.length;
  while (heldOutputLength > HELD_OUTPUT_LIMIT && heldOutput.length > 1) {
    heldOutputLength -= heldOutput.shift()!.length;
  }
}

/** Drops output held for a terminal view that never came (a new connection, a disconnect). */
export function discardHeldOutput(): void {
  takeHeldOutput();
}

function takeHeldOutput(): string[] {
  const taken = heldOutput;
  heldOutput = [];
  heldOutputLength = 0;
  return taken;
}

// ---- Several sessions on one connection --------------------------------------------------------

/** Output handlers of the sessions watched besides the terminal (the cockpit's panels). */
const sessionWatchers = new Map<string, Set<RawOutputHandler>>();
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
  preferredSessionId = null;
  switchedFrom = null;
}

const sessionStore = createStore<SessionState>()((_zustandSet, get) => {
  const set = (update: StateUpdate) => mergeState(update);
  const openConnection = (hostUrl: string, token: string) => {
    // The old transport's "disconnected" report still reaches the store; the new state follows.
    get().wsManager?.disconnect();
    takeHeldOutput();
    const manager: WebSocketManager = new WebSocketManager({
      url: hostUrl,
      token,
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
        if (get().wsManager === manager) set({ errorMessage: `${code}: ${message}` });
      },
      onMessage: (text) => {
        if (get().wsManager === manager) dispatchHostMessage(text);
      },
    });
    set({ wsManager: manager, connectionState: 'connecting', hostUrl, authenticated: false, attachUnsupported: false });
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
    localBuffer: '',
    viralCardData: null,
    genericListeners: [],
    fleetSessions: [],
    workspaces: [],
    usageInfo: null,
    lines: [],
    hostUrl: null,
    authenticated: false,
    attachUnsupported: false,
  } satisfies Partial<SessionState>;

  const actions = {
    setRawOutputHandler: (rawOutputHandler) => {
      set({ rawOutputHandler });
      if (rawOutputHandler) for (const data of takeHeldOutput()) rawOutputHandler(data);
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

    addTerminalLine: (text, type = 'output') => set({ lines: appendLine(get().lines, text, type) }),
    clearLines: () => set({ lines: [] }),

    sendInput: (data) => {
      const { wsManager, currentSessionId, localBuffer } = get();
      if (!wsManager || !currentSessionId || !wsManager.isConnected()) return;
      debugState.inCount += 1;
      debugState.lastInHex = hexDump(data, 12);
      wsManager.sendInput(data, currentSessionId);
      const grown = localBuffer + data;
      set({ localBuffer: grown.length > LOCAL_BUFFER_LIMIT ? grown.slice(grown.length - LOCAL_BUFFER_LIMIT) : grown });
    },

    sendResize: (cols, rows, mode, comfortCols) => {
      const { wsManager, currentSessionId, spawnSent, connectionState } = get();
      if (!wsManager || !currentSessionId) return;
      // Between `welcome` and the spawn the session is named but not attached: the host refuses
      // a resize then, so the latest one waits and follows the spawn.
      if (!spawnSent && connectionState === 'connected') {
        resizeAfterSpawn = { cols, rows, mode, comfortCols };
        return;
      }
      wsManager.sendProtocol(resizeMessage(cols, rows, currentSessionId, mode, comfortCols));
    },

    sendMessage: (message) => {
      const { wsManager } = get();
      if (wsManager && wsManager.isConnected()) wsManager.sendProtocol(message);
    },

    disconnect: () => {
      const { wsManager } = get();
      if (!wsManager) return;
      wsManager.disconnect();
      resizeAfterSpawn = null;
      takeHeldOutput();
      set({
        wsManager: null,
        connectionState: 'disconnected',
        currentSessionId: null,
        spawnSent: false,
        localBuffer: '',
        authenticated: false,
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
      mergeState({ currentSessionId: sessionId, localBuffer: '' });
      notifySessionSwitch();
      wsManager.sendProtocol({ type: 'attach', session_id: sessionId });
    },
  } satisfies Partial<SessionState>;

  // Actions live on the prototype of every state object: they are read as state fields all the
  // same, but an update copies only the data fields, which matters once per output frame.
  sessionActions = actions;
  return Object.assign(Object.create(actions) as typeof actions, data) as SessionState;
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
    // A replacing object keeps the actions even when it was built without them.
    sessionStore.setState((state) => {
      const next = Object.create(sessionActions) as SessionState;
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
  const state = sessionStore.getState();
  let message: unknown;
  try {
    message = JSON.parse(text);
  } catch {
    state.addTerminalLine(text, 'output');
    return;
  }
  const listeners = state.genericListeners;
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
      if (message.status !== 'closed') return;
      // With several sessions on one connection, only the terminal's own session ends it.
      if (isOtherSession(message.session_id)) return;
      if (preferredSessionId === sessionStore.getState().currentSessionId) preferredSessionId = null;
      mergeState({ currentSessionId: null, spawnSent: false });
      return;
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
      return;
    default:
      return;
  }
}

/** A frame naming a session that is not the terminal's current one. */
function isOtherSession(sessionId: unknown): boolean {
  return typeof sessionId === 'string' && sessionId !== '' && sessionId !== sessionStore.getState().currentSessionId;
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

function handleWelcome(message: HostMessage): void {
  const sessionId = typeof message.session_id === 'string' && message.session_id ? message.session_id : null;
  mergeState({ currentSessionId: sessionId, spawnSent: false, authenticated: false });
  const manager = sessionStore.getState().wsManager;
  if (!manager) return;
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
    void vault.remove(REFRESH_TOKEN_KEY);
    void vault.remove(WS_URL_KEY);
    removeLocal(SESSION_ID_KEY);
    mergeState({ connectionState: 'disconnected', authenticated: false });
    return;
  }
  mergeState({ authenticated: true });

  const state = sessionStore.getState();
  if (typeof message.refreshToken === 'string' && message.refreshToken) {
    void vault.set(REFRESH_TOKEN_KEY, message.refreshToken);
  }
  if (state.hostUrl) void vault.set(WS_URL_KEY, state.hostUrl);
  writeLocal(SESSION_ID_KEY, state.currentSessionId ?? '');

  const { wsManager, currentSessionId, spawnSent } = state;
  if (wsManager && currentSessionId && !spawnSent) {
    const { cols, rows } = initialTerminalSize();
    debugState.spawn = 'sent';
    debugState.cols = cols;
    debugState.rows = rows;
    console.warn(`[ZQX-DBG] spawn: sending spawn cols=${cols} rows=${rows} session_id=${currentSessionId}`);
    wsManager.sendProtocol(terminalSpawnMessage(cols, rows, currentSessionId));
    mergeState({ spawnSent: true });
    const held = resizeAfterSpawn;
    resizeAfterSpawn = null;
    if (held) wsManager.sendProtocol(resizeMessage(held.cols, held.rows, currentSessionId, held.mode, held.comfortCols));
    reattachAfterAuth(currentSessionId);
  } else {
    const hasManager = Boolean(wsManager);
    const hasSession = Boolean(currentSessionId);
    debugState.spawn = `skipped(ws=${hasManager},sid=${hasSession},sent=${spawnSent})`;
    console.warn(
      `[ZQX-DBG] spawn: NOT sent (wsManager=${hasManager} sid=${currentSessionId} spawnSent=${spawnSent})`,
    );
  }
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

function handleOutput(message: HostMessage, trimEcho: boolean): void {
  const data = message.data;
  if (typeof data !== 'string') throw new UnusableMessage('output without data');
  const sessionId = message.session_id;
  if (typeof sessionId === 'string' && sessionId !== '') {
    const watchers = sessionWatchers.get(sessionId);
    if (watchers) for (const watcher of watchers) watcher(data);
    // Another session's frame (a cockpit panel's): not the terminal's, not its line list.
    if (sessionId !== sessionStore.getState().currentSessionId) return;
  }
  debugState.outCount += 1;
  debugState.outBytes += data.length;
  console.warn(`[ZQX-DBG] ${trimEcho ? 'output' : 'scrollback'}: session=${String(message.session_id)} len=${data.length}`);
  const state = sessionStore.getState();
  const lines = appendLine(state.lines, data, 'output');
  const localBuffer = trimEcho ? trimEchoBuffer(state.localBuffer, data) : state.localBuffer;
  // The per-frame update, spelled out: a copy with two named stores is markedly cheaper than a
  // generic merge, and this runs for every output frame.
  mergeState({ lines, localBuffer });
  if (state.rawOutputHandler) state.rawOutputHandler(data);
  else holdOutput(data);
}
