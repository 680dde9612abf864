// Shared steps of the shell and pairing browser tests: the host's pairing endpoints, the opening
// handshake as a host answers it, and a page whose web font request stays off the network.
import { test, type Page } from '@playwright/test';
import { startScriptedHost, type HostConnection, type ScriptedHost } from './support/scripted-host';

export const PAIRING_TOKEN = 'pair-token-0123456789abcdef';
export const REFRESH_TOKEN = 'refresh.token.0123456789abcdef';

export interface PairingEndpoints {
  /** Every pairing request's path and query, in order. */
  requests: string[];
  /** The code "/pairing-qr" hands out; null answers 401 (expired). */
  currentCode: string | null;
  /** Codes "/pairing-consume" accepts; others answer 401. */
  validCodes: Set<string>;
  /** Status and body "/pairing-consume" answers instead, when set. */
  consumeOverride: { status: number; body: string } | null;
  /** The payload handed out for a valid code. */
  payload: Record<string, unknown>;
  /** Status "/pairing-qr?format=svg" answers, and its SVG. */
  svgStatus: number;
  svg: string;
}

export const QR_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 21 21" shape-rendering="crispEdges">' +
  '<rect width="21" height="21" fill="#fff"/><path fill="#000" d="M0 0h7v7H0zM14 0h7v7h-7zM0 14h7v7H0zM9 9h3v3H9zM15 15h2v2h-2z"/></svg>';

// A page served by another origin (a deep link naming this host) may read the answers.
const CROSS_ORIGIN = {
  'access-control-allow-origin': '*',
  'access-control-expose-headers': 'X-QUORVEX-PAIR-URL',
};

export function installPairingEndpoints(host: ScriptedHost, code = 'CODE-1'): PairingEndpoints {
  const endpoints: PairingEndpoints = {
    requests: [],
    currentCode: code,
    validCodes: new Set([code]),
    consumeOverride: null,
    payload: { host_id: 'host-1', ws_url: host.wsUrl, pairing_token: PAIRING_TOKEN, host_public_key: 'ed25519:' + 'k'.repeat(40) },
    svgStatus: 200,
    svg: QR_SVG,
  };
  host.routes.set('/pairing-qr', (_request, response, url) => {
    endpoints.requests.push(url.pathname + url.search);
    if (url.searchParams.get('format') === 'svg') {
      response.writeHead(endpoints.svgStatus, { 'content-type': 'image/svg+xml', 'cache-control': 'no-store' });
      response.end(endpoints.svgStatus === 200 ? endpoints.svg : 'no');
      return;
    }
    if (endpoints.currentCode === null) {
      response.writeHead(401);
      response.end('expired');
      return;
    }
    response.writeHead(200, {
      'X-QUORVEX-PAIR-URL': `${host.origin}/app/#pair=${endpoints.currentCode}`,
      'cache-control': 'no-store',
      ...CROSS_ORIGIN,
    });
    response.end('ok');
  });
  host.routes.set('/pairing-consume', (_request, response, url) => {
    endpoints.requests.push(url.pathname + url.search);
    if (endpoints.consumeOverride) {
      response.writeHead(endpoints.consumeOverride.status, { 'content-type': 'text/plain' });
      response.end(endpoints.consumeOverride.body);
      return;
    }
    const requested = url.searchParams.get('code') ?? '';
    if (!endpoints.validCodes.has(requested)) {
      response.writeHead(401);
      response.end('expired');
      return;
    }
    endpoints.validCodes.delete(requested);
    response.writeHead(200, { 'content-type': 'application/json', ...CROSS_ORIGIN });
    response.end(JSON.stringify(endpoints.payload));
  });
  return endpoints;
}

/** The n-th WebSocket connection the host accepted (1 for the first), waiting for it if needed. */
export async function connectionNumber(host: ScriptedHost, n: number, timeoutMs = 10_000): Promise<HostConnection> {
  const deadline = Date.now() + timeoutMs;
  while (host.connections.length < n) {
    if (Date.now() > deadline) throw new Error(`connection ${n} never arrived (${host.connections.length} so far)`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return host.connections[n - 1];
}

/** Answers the opening handshake: welcome, then the auth or refresh, then auth_result and spawn. */
export async function acceptHandshake(
  connection: HostConnection,
  options: { sessionId?: string; refreshToken?: string; expect?: 'auth' | 'refresh' } = {},
): Promise<Record<string, unknown>> {
  connection.send({ type: 'welcome', session_id: options.sessionId ?? 'session-1' });
  const type = options.expect ?? 'auth';
  const answer = await connection.next(type);
  connection.send({ type: 'auth_result', ok: true, refreshToken: options.refreshToken ?? REFRESH_TOKEN });
  await connection.next('spawn');
  return answer;
}

/** Opens the client with saved state pre-set. */
export async function openClient(
  page: Page,
  host: ScriptedHost,
  options: { path?: string; saved?: { refresh?: string; wsUrl?: string }; beforeGoto?: () => Promise<void> } = {},
): Promise<void> {
  if (options.saved) {
    const saved = options.saved;
    await page.addInitScript((values) => {
      if (sessionStorage.getItem('quorvex-test-seeded')) return;
      sessionStorage.setItem('quorvex-test-seeded', '1');
      if (values.refresh) localStorage.setItem('quorvex-refresh', values.refresh);
      if (values.wsUrl) localStorage.setItem('quorvex-ws-url', values.wsUrl);
    }, saved);
  }
  await options.beforeGoto?.();
  await page.goto(`${host.origin}${options.path ?? '/app/'}`);
}

/**
 * Stops the page's fake clock (installed before the page opened): from here on time moves only
 * through `page.clock.runFor`, so timers fire exactly when a test says. Returns the page's time.
 */
export async function pauseClock(page: Page): Promise<number> {
  // The pause point must still lie ahead when the call arrives (the clock jumps there); on a
  // loaded machine the page's time may have passed it already, so try again from its new time.
  for (let margin = 200; ; margin *= 2) {
    const at = (await page.evaluate(() => Date.now())) + margin;
    try {
      await page.clock.pauseAt(at);
      return at;
    } catch (error) {
      if (margin > 10_000 || !String(error).includes('to the past')) throw error;
    }
  }
}

/**
 * Chromium delays each new WebSocket of a renderer process by an amount that grows with the ratio
 * of its failed to its successful connections (seconds after a few dozen failures). A test that
 * walks through many failing attempts first opens successful connections to the scripted host,
 * so that its failures come back at once.
 */
export async function warmWebSocketThrottle(page: Page, host: ScriptedHost, connections = 80): Promise<void> {
  await page.evaluate(
    async ({ url, count }) => {
      for (let index = 0; index < count; index += 1) {
        await new Promise((resolve) => {
          const socket = new WebSocket(url);
          socket.onopen = () => {
            socket.close();
            resolve(null);
          };
          socket.onerror = resolve;
        });
      }
    },
    { url: `${host.wsUrl}?warm-up`, count: connections },
  );
}

/** Connects by pasting a payload into the text field and pressing connect. */
export async function pairByTyping(page: Page, payload: Record<string, unknown>): Promise<void> {
  await page.getByLabel(/JSON/i).first().fill(JSON.stringify(payload));
  await page.getByRole('button', { name: /Conectar|Connect/ }).first().click();
}

/**
 * Gives each test of the file a scripted host of its own with the pairing endpoints installed,
 * closed after the test; `take` receives both as each test starts.
 */
export function pairingHostPerTest(take: (host: ScriptedHost, endpoints: PairingEndpoints) => void): void {
  let current: ScriptedHost | undefined;
  test.beforeEach(async () => {
    current = await startScriptedHost();
    take(current, installPairingEndpoints(current));
  });
  test.afterEach(async () => {
    await current?.close();
  });
}
