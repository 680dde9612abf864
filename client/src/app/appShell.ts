// Decisions of the application shell that need no page: the saved-token check, the outer retry
// schedule, the QR dialog's host address, the connection banner and the width mode's orientation
// rule. The shell component (app/Shell.tsx and its hooks) applies them.

export const BANNER_CONNECTED_MS = 2000;
export const COPY_TOAST_MS = 2000;
export const MODEL_TOAST_MS = 3000;

export const STORAGE_REFRESH = 'quorvex-refresh';
export const STORAGE_WS_URL = 'quorvex-ws-url';
export const STORAGE_SESSION_ID = 'quorvex-session-id';
export const STORAGE_DEEP_LINK = 'quorvex-deep-link';

/** Model identifiers offered by the model picker, in the order shown. */
export const MODEL_IDS = [
  'deepseek/deepseek-v4-pro',
  'deepseek/deepseek-v4-flash',
  'glm-5.2',
  'kimi-k3',
  'openrouter/nemotron-550b',
  'openrouter/nemotron-3-super-free',
  'openrouter/nemotron-3-nano-free',
] as const;

export const WEB_FONT_LINK_ID = 'quorvex-jetbrains-mono';
export const VIEWPORT_LOCK_STYLE_ID = 'quorvex-viewport-lock';
/**
 * JetBrains Mono's @font-face rules (weights 300, 400, 600 and 800, italic 400, swap display),
 * served from the page's own origin: the desktop window, the reference host and a phone alike.
 */
export const WEB_FONT_STYLESHEET = '/fonts/jetbrains-mono.css';

/** A saved refresh token without a "." and shorter than 20 characters cannot be genuine. */
export function isCorruptedRefreshToken(token: string): boolean {
  return !token.includes('.') && token.length < 20;
}

/**
 * Where the QR dialog asks for the pairing QR: the saved host's HTTP address (its WebSocket URL
 * with "ws" turned into "http" and a trailing "/ws" dropped), or else the page's origin.
 */
export function qrBaseUrl(savedWsUrl: string | null, pageOrigin: string): string {
  if (!savedWsUrl) return pageOrigin;
  const http = savedWsUrl.replace(/^ws/, 'http');
  return http.replace(/\/ws\/?$/, '');
}

export type ConnectionState = 'disconnected' | 'connecting' | 'connected' | 'reconnecting' | 'error';

/** What the banner above the terminal says about the connection. */
export type ConnectionBanner =
  | { kind: 'connected' }
  /** Down and being retried: `seconds` until the next attempt, null while one runs. */
  | { kind: 'retrying'; seconds: number | null; stalled: boolean }
  /** Another tab or device has the session; the user may take it back. */
  | { kind: 'taken_over' };

export interface BannerInput {
  state: ConnectionState;
  connectionEnd: 'taken_over' | 'refused' | null;
  /** The host stopped answering sent input. */
  stalled: boolean;
  /** An attempt has failed since the connection was last up. */
  down: boolean;
  /** The connection came back less than BANNER_CONNECTED_MS ago. */
  recentlyBack: boolean;
  nextAttemptAt: number | null;
  now: number;
}

/** The banner for the connection as it stands; null for none. */
export function connectionBanner(input: BannerInput): ConnectionBanner | null {
  if (input.connectionEnd === 'taken_over') return { kind: 'taken_over' };
  if (input.state === 'connected') return input.recentlyBack ? { kind: 'connected' } : null;
  if (input.state === 'disconnected') return null;
  // The first attempt of a page or a pairing gets no banner until it fails.
  if (!input.down && !input.stalled) return null;
  const seconds =
    input.state === 'reconnecting' && input.nextAttemptAt !== null
      ? Math.max(1, Math.ceil((input.nextAttemptAt - input.now) / 1000))
      : null;
  return { kind: 'retrying', seconds, stalled: input.stalled };
}

export type WidthMode = 'fit' | 'real';

export function isPortrait(width: number, height: number): boolean {
  return height >= width;
}

/**
 * The width mode a window starts in: the desktop window always in real width (a steady font, the
 * columns following the window), otherwise fit for a portrait window (a phone) and real for a
 * landscape one.
 */
export function widthModeFor(width: number, height: number, desktop = false): WidthMode {
  if (desktop) return 'real';
  return isPortrait(width, height) ? 'fit' : 'real';
}

export function severityMark(severity: unknown): string {
  if (severity === 'critical') return '⚠️ ';
  if (severity === 'warning') return '⚡ ';
  return 'ℹ️ ';
}
