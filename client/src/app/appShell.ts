// Decisions of the application shell that need no page: the saved-token check, the outer retry
// schedule, the QR dialog's host address, the connection banner and the width mode's orientation
// rule. The shell component (app/Shell.tsx and its hooks) applies them.

export const MAX_RECONNECT_ATTEMPTS = 5;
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

/** Delay before the outer loop's next attempt, given the attempts made so far (1 to 4). */
export function retryDelayMs(attemptsMade: number): number {
  return 2000 * 2 ** attemptsMade;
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

export type BannerText = 'terminal.reconnecting' | 'terminal.connected' | null;

export interface BannerState {
  banner: BannerText;
  reconnecting: boolean;
  /** Whether the "connected" banner should be cleared after BANNER_CONNECTED_MS. */
  clearLater: boolean;
}

/** The banner after a change of the connection state from `previous` to `next`. */
export function nextBanner(current: BannerState, previous: ConnectionState, next: ConnectionState): BannerState {
  if (next === 'reconnecting' && previous !== 'reconnecting') {
    return { banner: 'terminal.reconnecting', reconnecting: true, clearLater: false };
  }
  if (next === 'connected') {
    if (current.reconnecting) return { banner: 'terminal.connected', reconnecting: false, clearLater: true };
    return { banner: null, reconnecting: false, clearLater: false };
  }
  if (next === 'disconnected') return { ...current, reconnecting: false, clearLater: false };
  return { ...current, clearLater: false };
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
