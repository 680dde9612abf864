// WebSocketManager: the one WebSocket to the host daemon. Builds the connection URL, opens the
// socket under a time limit, queues outgoing text until the socket is open, hands every incoming
// frame to its owner as text, reports state changes and errors through callbacks, and reconnects
// with a doubling back-off capped at 30 s, without end until the host ends the connection for good
// or the owner disconnects: a host may be away for minutes or hours (a sleeping laptop, a restart)
// and the page should find it again by itself. A socket that stops answering while the user types
// is noticed (see `watchEcho`) and replaced. It knows nothing of message types beyond a few core
// builders.
// DOM-free: it uses whatever WebSocket class the global object offers (the browser's, or the `ws`
// package's in Node tests).
import {
  CLIENT_CLOSE_CODE,
  CLIENT_CLOSE_REASON,
  FATAL_CLOSE_CODES,
  authMessage,
  describeError,
  inputMessage,
  pingMessage,
  refreshMessage,
  resizeMessage,
  type ConnectionState,
  type OutgoingMessage,
} from './protocol';

export interface WebSocketManagerOptions {
  /** Host WebSocket URL as learned by pairing. */
  url: string;
  /** Token appended as "?token="; none when empty. */
  token?: string;
  /**
   * The URL and token of each attempt, read again before every one, for a connection whose
   * address changes between attempts (the last session's id in its query); `url` and `token`
   * otherwise.
   */
  target?: () => { url: string; token: string };
  onMessage?: (text: string) => void;
  /**
   * A binary frame (terminal output from a host asked for it in that form). Without it, binary
   * frames go to `onMessage` as UTF-8 text.
   */
  onBinaryMessage?: (frame: ArrayBuffer) => void;
  onStateChange?: (state: ConnectionState) => void;
  onError?: (code: string, message: string) => void;
  /** The host closed the connection for good (4001, 4002): no retry follows. */
  onFatalClose?: (code: number, reason: string) => void;
  /** Reconnection attempts before giving up; without end by default. */
  maxRetries?: number;
  /** First back-off delay; each further attempt doubles it. */
  baseDelayMs?: number;
  /** Back-off ceiling. */
  maxDelayMs?: number;
  /** Time the socket has to open. */
  handshakeTimeoutMs?: number;
  /**
   * How long sent input may go without any frame from the host before the transport asks with a
   * `ping`; as long again without an answer and the connection counts as dead.
   */
  echoTimeoutMs?: number;
}

/** Default of `echoTimeoutMs`: a dead host is noticed about 8 s after a keystroke. */
export const ECHO_TIMEOUT_MS = 4000;

// readyState values of the WebSocket interface; spelled out because Node has no global class.
const CONNECTING = 0;
const OPEN = 1;

type Timer = ReturnType<typeof setTimeout>;

// Replaces a detached handler. Some socket implementations (the `ws` package) treat an error
// event without a listener as an uncaught exception, so handlers are swapped for this, never null.
const ignoreEvent = () => {};

/** The URL the socket is opened with: token query, then the ws/wss rewriting rules. */
export function buildConnectionUrl(url: string, token: string, pageProtocol: string | undefined): string {
  let target = token ? `${url}?token=${encodeURIComponent(token)}` : url;
  // A local host rarely has a certificate the page would trust; talk to it in plain ws.
  if (target.startsWith('wss://') && (target.includes('localhost') || target.includes('127.0.0.1'))) {
    target = `ws://${target.slice('wss://'.length)}`;
  }
  // A page loaded over HTTPS may not open plain ws (mixed content).
  if (pageProtocol === 'https:' && target.startsWith('ws://')) {
    console.info('[WebSocketManager] ws->wss mixed-content guard');
    target = `wss://${target.slice('ws://'.length)}`;
  }
  return target;
}

function currentPageProtocol(): string | undefined {
  try {
    return (globalThis as { location?: { protocol?: string } }).location?.protocol;
  } catch {
    return undefined;
  }
}

export class WebSocketManager {
  ws: WebSocket | null = null;
  state: ConnectionState = 'disconnected';
  retryCount = 0;
  reconnectTimer: Timer | null = null;
  handshakeTimer: Timer | null = null;
  shouldReconnect = false;
  messageQueue: string[] = [];
  handshakeDone = false;
  /** When the next reconnection attempt starts (epoch ms); null when none is planned. */
  nextAttemptAt: number | null = null;
  /** Pending check that the host answers sent input; see `watchEcho`. */
  echoTimer: Timer | null = null;
  private echoProbeSent = false;

  private readonly url: string;
  private readonly token: string;
  private readonly target: (() => { url: string; token: string }) | null;
  private readonly onMessage: (text: string) => void;
  private readonly onBinaryMessage: ((frame: ArrayBuffer) => void) | null;
  private readonly onStateChange: (state: ConnectionState) => void;
  private readonly onError: (code: string, message: string) => void;
  private readonly onFatalClose: (code: number, reason: string) => void;
  private readonly echoTimeoutMs: number;
  private readonly maxRetries: number;
  private readonly baseDelayMs: number;
  private readonly maxDelayMs: number;
  private readonly handshakeTimeoutMs: number;

  constructor(options: WebSocketManagerOptions) {
    this.url = options.url;
    this.token = options.token ?? '';
    this.target = options.target ?? null;
    this.onMessage = options.onMessage ?? (() => {});
    this.onBinaryMessage = options.onBinaryMessage ?? null;
    this.onStateChange = options.onStateChange ?? (() => {});
    this.onError = options.onError ?? (() => {});
    this.onFatalClose = options.onFatalClose ?? (() => {});
    this.maxRetries = options.maxRetries ?? Number.POSITIVE_INFINITY;
    this.echoTimeoutMs = options.echoTimeoutMs ?? ECHO_TIMEOUT_MS;
    this.baseDelayMs = options.baseDelayMs ?? 1000;
    this.maxDelayMs = options.maxDelayMs ?? 30_000;
    this.handshakeTimeoutMs = options.handshakeTimeoutMs ?? 8000;
  }

  /** Opens the connection; does nothing while a socket is open or still opening. */
  connect = (): void => {
    if (this.ws && (this.ws.readyState === OPEN || this.ws.readyState === CONNECTING)) return;
    this.shouldReconnect = true;
    this.handshakeDone = false;
    this.setState('connecting');
    const { url, token } = this.target ? this.target() : { url: this.url, token: this.token };
    const target = buildConnectionUrl(url, token, currentPageProtocol());
    try {
      const SocketClass = (globalThis as { WebSocket?: typeof WebSocket }).WebSocket;
      if (!SocketClass) throw new Error('WebSocket is not available');
      const socket = new SocketClass(target);
      socket.binaryType = 'arraybuffer';
      this.ws = socket;
      socket.onopen = () => this.handleOpen(socket);
      socket.onmessage = (event: MessageEvent) => this.handleMessage(socket, event);
      socket.onclose = (event: CloseEvent) => this.handleClose(socket, event);
      socket.onerror = (event: Event) => this.handleError(socket, event);
      this.clearHandshakeTimer();
      this.handshakeTimer = setTimeout(() => this.handleHandshakeTimeout(socket), this.handshakeTimeoutMs);
    } catch (error) {
      console.error('[WebSocketManager] Connection error:', describeError(error));
      this.runErrorRoutine();
    }
  };

  /** Ends the connection for good; the object reports nothing more about its old socket. */
  disconnect = (): void => {
    this.shouldReconnect = false;
    this.clearReconnectTimer();
    this.clearHandshakeTimer();
    this.clearEchoTimer();
    const socket = this.ws;
    if (socket) {
      detachAll(socket);
      try {
        socket.close(CLIENT_CLOSE_CODE, CLIENT_CLOSE_REASON);
      } catch {
        // already closing or closed
      }
      this.ws = null;
    }
    this.setState('disconnected');
  };

  /** Sends at once when the socket is open, otherwise queues (also after `disconnect`). */
  send = (text: string): void => {
    if (this.ws && this.ws.readyState === OPEN) {
      this.ws.send(text);
    } else {
      this.messageQueue.push(text);
    }
  };

  sendProtocol = (message: OutgoingMessage | object): void => {
    this.send(JSON.stringify(message));
  };

  /**
   * Sends keystrokes only on an open socket (queued, they would reach a later connection under
   * this one's session). False when they did not go out (the socket is closing or gone): the
   * caller keeps them.
   */
  sendInput = (data: string, sessionId: string): boolean => {
    if (!this.ws || this.ws.readyState !== OPEN) return false;
    this.ws.send(JSON.stringify(inputMessage(data, sessionId)));
    this.watchEcho();
    return true;
  };

  /**
   * Watches an open connection for an answer: when no frame at all arrives within
   * `echoTimeoutMs`, a `ping` goes out; when that too goes unanswered as long, the host is taken
   * for frozen or gone (a stopped process, a dropped network that the socket has not noticed)
   * and the connection is replaced like a dropped one. Any frame ends the watch. Called for each
   * input sent and when the page comes back into view.
   */
  watchEcho = (): void => {
    if (this.echoTimer !== null || !this.ws || this.ws.readyState !== OPEN) return;
    const socket = this.ws;
    this.echoProbeSent = false;
    const check = () => {
      this.echoTimer = null;
      if (socket !== this.ws || socket.readyState !== OPEN) return;
      if (!this.echoProbeSent) {
        this.echoProbeSent = true;
        try {
          socket.send(JSON.stringify(pingMessage()));
        } catch {
          // a socket that cannot send is caught by the next check
        }
        this.echoTimer = setTimeout(check, this.echoTimeoutMs);
        return;
      }
      console.warn('[WebSocketManager] The host has not answered for a while; reconnecting');
      detachAll(socket);
      try {
        socket.close();
      } catch {
        // it is dropped either way
      }
      this.ws = null;
      this.onError('connect_stalled', 'The host stopped answering');
      this.setState('error');
      if (this.shouldReconnect) this.scheduleReconnect();
    };
    this.echoTimer = setTimeout(check, this.echoTimeoutMs);
  };

  /**
   * Tries at once instead of waiting out the back-off (the network came back, the page became
   * visible, the user asked). Does nothing while a socket is open or opening, or once the
   * connection was ended for good.
   */
  retryNow = (): void => {
    if (!this.shouldReconnect || this.reconnectTimer === null) return;
    if (this.ws && (this.ws.readyState === OPEN || this.ws.readyState === CONNECTING)) return;
    this.clearReconnectTimer();
    console.info('[WebSocketManager] Reconnecting now');
    this.connect();
  };

  sendAuth = (token: string): void => {
    this.sendProtocol(authMessage(token));
  };

  sendRefresh = (refreshToken: string, sessionId?: string | null): void => {
    this.sendProtocol(refreshMessage(refreshToken, sessionId));
  };

  sendPing = (): void => {
    this.sendProtocol(pingMessage());
  };

  /** A `resize` without session id; the session store builds its own. */
  sendResize = (cols: number, rows: number, mode?: string, comfortCols?: number): void => {
    this.sendProtocol(resizeMessage(cols, rows, null, mode, comfortCols));
  };

  getState = (): ConnectionState => this.state;

  isConnected = (): boolean => this.state === 'connected';

  private setState(state: ConnectionState): void {
    if (state === this.state) return;
    this.state = state;
    this.onStateChange(state);
  }

  private handleOpen(socket: WebSocket): void {
    if (socket !== this.ws) return;
    console.info('[WebSocketManager] Connected');
    this.handshakeDone = true;
    this.clearHandshakeTimer();
    this.retryCount = 0;
    this.nextAttemptAt = null;
    this.setState('connected');
    this.flushQueue();
  }

  private handleMessage(socket: WebSocket, event: MessageEvent): void {
    if (socket !== this.ws) return;
    this.clearEchoTimer();
    const data: unknown = event.data;
    if (typeof data === 'string') this.onMessage(data);
    else if (!(data instanceof ArrayBuffer)) this.onMessage(String(data));
    else if (this.onBinaryMessage) this.onBinaryMessage(data);
    else this.onMessage(new TextDecoder().decode(data));
  }

  private handleClose(socket: WebSocket, event: CloseEvent): void {
    this.clearHandshakeTimer();
    if (socket === this.ws) this.clearEchoTimer();
    const reason = event.reason || 'no reason';
    console.info(
      `[WebSocketManager] Disconnected: code=${event.code} reason="${reason}" wasClean=${event.wasClean} ` +
        `time=${new Date().toISOString()}`,
    );
    if (socket === this.ws) {
      socket.onmessage = ignoreEvent;
      this.ws = null;
    } else if (this.ws !== null) {
      // A socket dropped by the error routine closed after a newer one was opened: old news.
      return;
    }
    if (!this.shouldReconnect) {
      this.setState('disconnected');
    } else if (FATAL_CLOSE_CODES.includes(event.code)) {
      console.info('[WebSocketManager] Fatal close, not reconnecting:', event.code);
      this.shouldReconnect = false;
      this.setState('disconnected');
      this.onFatalClose(event.code, event.reason);
    } else {
      this.onError('connect_error', `WebSocket closed: code=${event.code} ${reason}`);
      this.setState('error');
      this.scheduleReconnect();
    }
  }

  private handleError(socket: WebSocket, event: Event): void {
    // Only the event's type: the event's target carries the URL with its token.
    console.error('[WebSocketManager] Error:', event?.type ?? 'error');
    if (socket !== this.ws) return;
    if (!this.handshakeDone) {
      this.onError('connect_error', 'WebSocket connection failed');
      this.setState('error');
    }
    this.runErrorRoutine();
  }

  private handleHandshakeTimeout(socket: WebSocket): void {
    this.handshakeTimer = null;
    if (socket !== this.ws || this.handshakeDone) return;
    console.error('[WebSocketManager] Handshake timeout (8s)');
    this.onError('connect_timeout', 'Handshake timed out');
    this.setState('error');
    socket.onopen = ignoreEvent;
    socket.onerror = ignoreEvent;
    socket.onclose = ignoreEvent;
    try {
      socket.close();
    } catch {
      // the socket may refuse to close while opening; it is dropped either way
    }
    this.ws = null;
    // A host port that accepts and never answers (a tunnel, a host waking up) is another failed
    // attempt: it is tried again like a refused one.
    if (this.shouldReconnect) this.scheduleReconnect();
  }

  private runErrorRoutine(): void {
    this.onError('connect_error', 'WebSocket connection error');
    this.setState('error');
    const socket = this.ws;
    if (socket) {
      // Its close handler still runs when the close is reported; the reconnection is planned there.
      try {
        socket.close();
      } catch {
        // already closed
      }
      this.ws = null;
    }
  }

  private scheduleReconnect(): void {
    if (this.retryCount >= this.maxRetries) {
      console.error('[WebSocketManager] Max retries reached');
      this.setState('disconnected');
      this.shouldReconnect = false;
      this.nextAttemptAt = null;
      return;
    }
    this.retryCount += 1;
    const delay = Math.min(this.baseDelayMs * 2 ** Math.min(this.retryCount - 1, 30), this.maxDelayMs);
    console.info(`[WebSocketManager] Reconnecting in ${delay}ms (attempt ${this.retryCount})`);
    this.clearReconnectTimer();
    this.nextAttemptAt = Date.now() + delay;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      this.nextAttemptAt = null;
      this.connect();
    }, delay);
    this.setState('reconnecting');
  }

  private flushQueue(): void {
    while (this.messageQueue.length > 0 && this.ws && this.ws.readyState === OPEN) {
      this.ws.send(this.messageQueue.shift() as string);
    }
  }

  private clearHandshakeTimer(): void {
    if (this.handshakeTimer !== null) {
      clearTimeout(this.handshakeTimer);
      this.handshakeTimer = null;
    }
  }

  private clearReconnectTimer(): void {
    if (this.reconnectTimer !== null) {
      clearTimeout(this.reconnectTimer);
      this.reconnectTimer = null;
    }
    this.nextAttemptAt = null;
  }

  private clearEchoTimer(): void {
    if (this.echoTimer !== null) {
      clearTimeout(this.echoTimer);
      this.echoTimer = null;
    }
  }
}

function detachAll(socket: WebSocket): void {
  socket.onopen = ignoreEvent;
  socket.onmessage = ignoreEvent;
  socket.onclose = ignoreEvent;
  socket.onerror = ignoreEvent;
}
