// The host protocol as this client speaks it: one JSON object per WebSocket text frame, named by
// its `type`, every other field beside it. No version, no message id; replies are recognised by
// `type` alone. DOM-free, so Node tests and benchmarks import it directly. docs/protocol.md lists
// every message with its fields.

/** State of the connection to the host; owned by the transport, mirrored by the session store. */
export type ConnectionState = 'disconnected' | 'connecting' | 'connected' | 'reconnecting' | 'error';

/** Width the host lays out agent output for when the view is narrower ("comfort columns"). */
export const COMFORT_COLS = 120;

/** Close codes after which the host does not want the client back; the transport stops retrying. */
export const FATAL_CLOSE_CODES: readonly number[] = [4001, 4002];

/** Code and reason the client closes its socket with when it ends the connection itself. */
export const CLIENT_CLOSE_CODE = 1000;
export const CLIENT_CLOSE_REASON = 'Client disconnect';

// ---- Client to host ----------------------------------------------------------------------------

export interface AuthMessage {
  type: 'auth';
  token: string;
}

export interface RefreshMessage {
  type: 'refresh';
  refreshToken: string;
  sessionId?: string;
}

export interface SpawnMessage {
  type: 'spawn';
  cols: number;
  rows: number;
  session_id?: string;
  comfortCols: number;
  /** Fleet spawns only: the project directory and the agent tool. */
  cwd?: string;
  agent?: string;
}

export interface InputMessage {
  type: 'input';
  data: string;
  session_id: string;
}

export type ResizeMode = 'fit' | 'real';

export interface ResizeMessage {
  type: 'resize';
  cols: number;
  rows: number;
  session_id?: string;
  mode?: string;
  comfortCols?: number;
}

export interface PingMessage {
  type: 'ping';
}

/** Any message the client sends; console screens build their own feature messages. */
export interface OutgoingMessage {
  type: string;
  [field: string]: unknown;
}

export function authMessage(token: string): AuthMessage {
  return { type: 'auth', token };
}

export function refreshMessage(refreshToken: string, sessionId?: string | null): RefreshMessage {
  const message: RefreshMessage = { type: 'refresh', refreshToken };
  if (sessionId) message.sessionId = sessionId;
  return message;
}

export function terminalSpawnMessage(cols: number, rows: number, sessionId: string): SpawnMessage {
  return { type: 'spawn', cols, rows, session_id: sessionId, comfortCols: COMFORT_COLS };
}

export function inputMessage(data: string, sessionId: string): InputMessage {
  return { type: 'input', data, session_id: sessionId };
}

/**
 * A `resize`. `mode` is added only when given and not empty, `comfortCols` only when given and
 * not zero, `session_id` only when given: a field without a value is left out, never sent as null.
 */
export function resizeMessage(
  cols: number,
  rows: number,
  sessionId?: string | null,
  mode?: string | null,
  comfortCols?: number | null,
): ResizeMessage {
  const message: ResizeMessage = { type: 'resize', cols, rows };
  if (sessionId) message.session_id = sessionId;
  if (mode) message.mode = mode;
  if (comfortCols) message.comfortCols = comfortCols;
  return message;
}

export function pingMessage(): PingMessage {
  return { type: 'ping' };
}

// ---- Host to client ----------------------------------------------------------------------------

/** A parsed frame that is a JSON object; only the fields the client reads are typed. */
export interface HostMessage {
  type?: unknown;
  [field: string]: unknown;
}

export interface FleetSession {
  id: string;
  agent?: string;
  shell?: string;
  status?: string;
  cwd?: string;
  started_at?: number | string;
  idle_ms?: number;
  [field: string]: unknown;
}

export interface Workspace {
  id: string;
  nome?: string;
  cor?: string;
  status?: string;
  prioridade?: string;
  cli?: string;
  cwd?: string;
  parceiro?: string;
  proximo_passo?: string;
  [field: string]: unknown;
}

/** The whole `usage_info` message. */
export interface UsageInfo {
  type: 'usage_info';
  session_seconds?: number;
  day_seconds?: number;
  [field: string]: unknown;
}

/** The whole `viral_card` message. */
export interface ViralCardData {
  type: 'viral_card';
  agent_name?: string;
  duration_seconds?: number;
  exit_code?: number;
  cwd?: string;
  files_modified?: number;
  tests_passed?: number;
  tests_failed?: number;
  [field: string]: unknown;
}

// ---- Secrets in log lines ----------------------------------------------------------------------

const TOKEN_QUERY = /([?&]token=)[^&#\s'"]*/gi;

/**
 * The text with the value of every `token=` query parameter replaced, for log lines that may
 * quote a connection URL (a socket implementation's exception text does).
 */
export function redactTokens(text: string): string {
  return text.replace(TOKEN_QUERY, '$1<redacted>');
}

/** A short, secret-free description of a thrown value for a log line. */
export function describeError(error: unknown): string {
  if (error instanceof Error) return redactTokens(`${error.name}: ${error.message}`);
  return redactTokens(String(error));
}
