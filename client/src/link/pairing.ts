// Pairing without the screen: reading a pairing payload out of pasted text, checking it,
// preparing its WebSocket URL, and the two HTTP exchanges with the host's pairing endpoints.
// DOM-free; the screen passes in its fetch, its origin and its logger.

export const PAIRING_MARKER = 'PAIRING_JSON:';
export const PAIR_FRAGMENT = '#pair=';
export const PAIR_URL_HEADER = 'X-QUORVEX-PAIR-URL';

/** A pairing request that gets no answer within this time fails instead of spinning forever. */
export const PAIRING_REQUEST_TIMEOUT_MS = 15_000;

export interface PairingPayload {
  ws_url?: string;
  pairing_token?: string;
  host_id?: string;
  host_public_key?: string;
  expires_at?: string | number;
  [field: string]: unknown;
}

export const ERROR_INVALID_JSON = 'Invalid JSON payload';
export const ERROR_MISSING_FIELDS = 'Invalid payload: missing ws_url or pairing_token';
export const ERROR_BAD_SCHEME = 'Invalid payload: ws_url must start with ws:// or wss://';
export const ERROR_PASTE = 'Failed to paste from clipboard';
export const ERROR_CONSUME_FALLBACK = 'Falha ao consumir QR code';
/** The expiry marker: shown as the catalog's `qr_expired` text with a `new_qr` button. */
export const QR_EXPIRED = 'qr_expired';
/** Error marker: the host's pairing window has paired its devices (a 401 saying "used up"). */
export const QR_USED_UP = 'qr_used_up';

/** The part after the first marker (up to a second one), trimmed; the text itself without one. */
export function cutAtMarker(text: string): string {
  const start = text.indexOf(PAIRING_MARKER);
  if (start < 0) return text;
  const rest = text.slice(start + PAIRING_MARKER.length);
  const end = rest.indexOf(PAIRING_MARKER);
  return (end < 0 ? rest : rest.slice(0, end)).trim();
}

/** The JSON object in the text, or null when the text is not JSON or holds no object. */
export function parsePayloadText(text: string): PairingPayload | null {
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
    return value as PairingPayload;
  } catch {
    return null;
  }
}

export function formatPayload(payload: PairingPayload): string {
  return JSON.stringify(payload, null, 2);
}

/**
 * The reason a payload cannot be connected with, or null when it can. Only ws:// and wss://
 * URLs ever reach the transport.
 */
export function payloadProblem(payload: PairingPayload): string | null {
  const { ws_url: url, pairing_token: token } = payload;
  if (typeof url !== 'string' || url === '' || typeof token !== 'string' || token === '') {
    return ERROR_MISSING_FIELDS;
  }
  if (!/^wss?:\/\/[^/]/i.test(url)) return ERROR_BAD_SCHEME;
  try {
    new URL(url);
  } catch {
    return ERROR_BAD_SCHEME;
  }
  return null;
}

/**
 * On an HTTPS page a ws:// URL becomes wss:// (mixed content would be blocked); a wss:// URL that
 * names this machine becomes ws://, since a local host serves no TLS.
 */
export function prepareWsUrl(url: string, pageIsHttps: boolean, log: (line: string) => void = () => {}): string {
  let prepared = url;
  if (pageIsHttps && prepared.startsWith('ws://')) {
    log('[PairingScreen] ws->wss mixed-content guard');
    prepared = 'wss://' + prepared.slice('ws://'.length);
  }
  if (prepared.startsWith('wss://') && (prepared.includes('localhost') || prepared.includes('127.0.0.1'))) {
    prepared = 'ws://' + prepared.slice('wss://'.length);
  }
  return prepared;
}

/** The code after "#pair=" up to the next "#" or the end, or null when there is none. */
export function findPairCode(url: string): string | null {
  const start = url.indexOf(PAIR_FRAGMENT);
  if (start < 0) return null;
  const rest = url.slice(start + PAIR_FRAGMENT.length);
  const end = rest.indexOf('#');
  const code = (end < 0 ? rest : rest.slice(0, end)).trim();
  return code === '' ? null : code;
}

/** The code of a page address's fragment that begins with "#pair=", or null. */
export function pairCodeFromFragment(hash: string): string | null {
  if (!hash.startsWith(PAIR_FRAGMENT)) return null;
  const code = hash.slice(PAIR_FRAGMENT.length).trim();
  return code === '' ? null : code;
}

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

/** What a pairing exchange ends in: a checked payload, or the expired code. Errors are thrown. */
export type PairingOutcome = { kind: 'payload'; payload: PairingPayload } | { kind: 'expired' } | { kind: 'used_up' };

/** Why a host answered 401 on its pairing QR: its body says "used up" when the window paired its devices. */
async function refusalOf(response: Response): Promise<{ kind: 'expired' } | { kind: 'used_up' }> {
  const body = await response.text().catch(() => '');
  return /used up/i.test(body) ? { kind: 'used_up' } : { kind: 'expired' };
}

/** The host has no pairing code to give (401 on its QR): no use asking again. */
export class PairingRefused extends Error {
  constructor(readonly outcome: { kind: 'expired' } | { kind: 'used_up' }) {
    super(`pairing ${outcome.kind}`);
  }
}

async function fetchWithLimit(fetchFn: FetchLike, url: string, what: string, timeoutMs: number): Promise<Response> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    return await fetchFn(url, { signal: controller.signal });
  } catch (error) {
    if (controller.signal.aborted) throw new Error(`No answer from host on ${what}`, { cause: error });
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

async function readPayload(response: Response): Promise<PairingPayload> {
  const payload = parsePayloadText(await response.text());
  if (!payload) throw new Error(ERROR_INVALID_JSON);
  return payload;
}

export interface PairingRequestOptions {
  fetchFn: FetchLike;
  timeoutMs?: number;
}

function consumeUrl(origin: string, code: string): string {
  return `${origin}/pairing-consume?code=${encodeURIComponent(code)}`;
}

/**
 * Trades a pairing code for the host's payload at the origin. 401 means the code expired or was
 * used; any other unsuccessful status throws "HTTP {status}: {body}".
 */
export async function consumePairingCode(
  origin: string,
  code: string,
  { fetchFn, timeoutMs = PAIRING_REQUEST_TIMEOUT_MS }: PairingRequestOptions,
): Promise<PairingOutcome> {
  const response = await fetchWithLimit(fetchFn, consumeUrl(origin, code), 'pairing-consume', timeoutMs);
  if (response.status === 401) return { kind: 'expired' };
  if (!response.ok) throw new Error(`HTTP ${response.status}: ${await response.text()}`);
  return { kind: 'payload', payload: await readPayload(response) };
}

/**
 * The host refused to show its current code to this device (403: it hands its code only to its
 * own machine). Polling again cannot change that; the user pairs from the printed QR or link.
 */
export class PairingLookupRefused extends Error {
  constructor() {
    super('the host shows its pairing code only on its own machine');
    this.name = 'PairingLookupRefused';
  }
}

/**
 * The code in a successful "/pairing-qr" answer's header, or null (the automatic look-up). A 401
 * throws `PairingRefused`: the host is there but has no code to give; a 403 throws
 * `PairingLookupRefused`.
 */
export async function lookUpPairCode(
  origin: string,
  { fetchFn, timeoutMs = PAIRING_REQUEST_TIMEOUT_MS }: PairingRequestOptions,
): Promise<string | null> {
  const response = await fetchWithLimit(fetchFn, `${origin}/pairing-qr`, 'pairing-qr', timeoutMs);
  if (response.status === 401) throw new PairingRefused(await refusalOf(response));
  if (response.status === 403) throw new PairingLookupRefused();
  if (!response.ok) return null;
  const pairUrl = response.headers.get(PAIR_URL_HEADER);
  return pairUrl ? findPairCode(pairUrl) : null;
}

/** Asks the host for its current code and consumes it (the use-this-host and new-QR buttons). */
export async function pairWithHost(
  origin: string,
  { fetchFn, timeoutMs = PAIRING_REQUEST_TIMEOUT_MS }: PairingRequestOptions,
): Promise<PairingOutcome> {
  const qr = await fetchWithLimit(fetchFn, `${origin}/pairing-qr`, 'pairing-qr', timeoutMs);
  if (qr.status === 401) return refusalOf(qr);
  if (!qr.ok) throw new Error(`HTTP ${qr.status} on pairing-qr`);
  const pairUrl = qr.headers.get(PAIR_URL_HEADER);
  if (!pairUrl) throw new Error(`No ${PAIR_URL_HEADER} header`);
  const code = findPairCode(pairUrl);
  if (!code) throw new Error('No pair code in URL');
  const consumed = await fetchWithLimit(fetchFn, consumeUrl(origin, code), 'pairing-consume', timeoutMs);
  if (consumed.status === 401) return { kind: 'expired' };
  if (!consumed.ok) throw new Error(`HTTP ${consumed.status} on pairing-consume`);
  return { kind: 'payload', payload: await readPayload(consumed) };
}

/**
 * The origin named by a pairing deep link's `host` parameter: only an http or https origin,
 * without credentials, is accepted.
 */
export function deepLinkHostOrigin(host: string): string | null {
  try {
    const url = new URL(host);
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
    if (url.username !== '' || url.password !== '') return null;
    return url.origin;
  } catch {
    return null;
  }
}

/** The expiry time of a payload as a local time of day, or null when it has none or is unreadable. */
export function formatExpiry(expiresAt: unknown): string | null {
  if (typeof expiresAt !== 'string' && typeof expiresAt !== 'number') return null;
  const date = new Date(expiresAt);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleTimeString();
}
