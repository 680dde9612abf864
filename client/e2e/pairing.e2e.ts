// The pairing screen in Chromium against a scripted host: every way in, every error text.
import { createServer, type AddressInfo } from 'node:net';
import { expect, test, type Page } from '@playwright/test';
import { acceptHandshake, connectionNumber, openClient, PAIRING_TOKEN, type PairingEndpoints, pairingHostPerTest } from './app-fixtures';
import type { ScriptedHost } from './support/scripted-host';

let host: ScriptedHost;
let endpoints: PairingEndpoints;

pairingHostPerTest((started, installed) => {
  host = started;
  endpoints = installed;
});

const splash = (page: Page) => page.getByTestId('pairing-splash');
const errorTop = (page: Page) => page.getByTestId('pairing-error-top');
const errorBottom = (page: Page) => page.getByTestId('pairing-error-bottom');
const jsonField = (page: Page) => page.getByRole('textbox', { name: /JSON/ });
const connectButton = (page: Page) => page.getByRole('button', { name: /Conectar|Connect/ }).first();

test('a "#pair=" link consumes its code once, clears the fragment and connects with the payload', async ({ page }) => {
  await openClient(page, host, { path: '/app/#pair=CODE-1' });
  const connection = await connectionNumber(host, 1);
  expect(connection.url.pathname).toBe('/ws');
  expect(connection.url.searchParams.get('token')).toBe(PAIRING_TOKEN);
  expect(await acceptHandshake(connection)).toEqual({ type: 'auth', token: PAIRING_TOKEN });
  await expect(page.getByTestId('terminal-view')).toBeVisible();
  expect(new URL(page.url()).hash).toBe('');
  // The link's code only: the automatic look-up never asked for the host's current code.
  expect(endpoints.requests).toEqual(['/pairing-consume?code=CODE-1']);
  expect(host.connections).toHaveLength(1);
});

test('the text field shows the consumed payload as indented JSON', async ({ page }) => {
  // A host URL nobody listens on: the connection never opens, so the pairing screen stays up.
  endpoints.payload = { ...endpoints.payload, ws_url: 'ws://127.0.0.1:1/ws' };
  await openClient(page, host, { path: '/app/#pair=CODE-1' });
  await expect(jsonField(page)).toHaveValue(JSON.stringify(endpoints.payload, null, 2));
  await expect(page.getByTestId('pairing-payload')).toContainText('host-1');
  await expect(page.getByTestId('pairing-payload')).toContainText(`${PAIRING_TOKEN.slice(0, 20)}...`);
});

test("the payload's expiry shows while its connection is still coming up", async ({ page }) => {
  // A server that takes the connection and never answers the WebSocket handshake: the pairing
  // screen stays up with the connection in progress, where the expiry row is held back a moment.
  // (A pairing link's connection shows the terminal while it comes up: the payload is pasted.)
  const silent = createServer(() => {});
  await new Promise<void>((resolve) => silent.listen(0, '127.0.0.1', resolve));
  try {
    const expiresAt = '2031-05-06T07:08:09Z';
    const { port } = silent.address() as AddressInfo;
    const payload = { ...endpoints.payload, ws_url: `ws://127.0.0.1:${port}/ws`, expires_at: expiresAt };
    endpoints.currentCode = null;
    await openClient(page, host, { path: '/app/#pair=NONE' }); // no look-up; the code is refused
    await expect(errorTop(page)).toBeVisible();
    await jsonField(page).fill(JSON.stringify(payload));
    await connectButton(page).click();
    await expect(page.getByTestId('pairing-payload')).toContainText('host-1');
    const localTime = await page.evaluate((at) => new Date(at).toLocaleTimeString(), expiresAt);
    await expect(page.getByTestId('pairing-payload')).toContainText(`Expira:${localTime}`);
  } finally {
    silent.close();
  }
});

test('the automatic look-up pairs with the host that served the page', async ({ page }) => {
  await openClient(page, host);
  const connection = await connectionNumber(host, 1);
  await acceptHandshake(connection);
  await expect(page.getByTestId('terminal-view')).toBeVisible();
  expect(endpoints.requests).toEqual(['/pairing-qr', '/pairing-consume?code=CODE-1']);
});

test('a host that has no code to give (401) says so at once, with how to get a new one', async ({ page }) => {
  endpoints.currentCode = null;
  await openClient(page, host);
  await expect(errorTop(page)).toContainText(/QR code expirado|QR code expired/, { timeout: 5000 });
  await expect(errorTop(page)).toContainText('quorvex-devhost pair');
  await expect(splash(page)).toHaveCount(0);
  expect(endpoints.requests.filter((request) => request === '/pairing-qr')).toHaveLength(1);
});

test('a host that never offers a code: waiting splash for 20 s, then the instructions', async ({ page }) => {
  // A tunnel whose far end is not up yet answers, but not with a code.
  host.routes.set('/pairing-qr', (_request, response, url) => {
    endpoints.requests.push(url.pathname);
    response.writeHead(503);
    response.end('tunnel not ready');
  });
  const warnings: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'warning') warnings.push(message.text());
  });
  // The clock stands still from the first moment; time moves only through runFor.
  const start = Date.parse('2030-01-01T00:00:00Z');
  await page.clock.install({ time: start });
  await page.clock.pauseAt(start + 1000);
  await openClient(page, host);
  await expect
    // Each step moves the paused clock: the first draw waits for its frames, so reading the
    // splash must not wait for an element that only a later step can bring.
    .poll(async () => {
      await page.clock.runFor(50);
      return (await splash(page).count()) > 0 ? splash(page).textContent() : '';
    }, { timeout: 20_000 })
    .toMatch(/Aguardando DNS|Waiting for tunnel DNS/);
  // The look-up began no earlier than the pause point.
  await page.clock.runFor(start + 1000 + 19_000 - (await page.evaluate(() => Date.now())));
  await expect(splash(page)).toBeVisible();
  expect(warnings).not.toContain('[PairingScreen] QR polling timeout');
  // A look-up request may still be open at 20 s; time moves on in small steps until it gives up.
  // Each step waits for a real request to the host, so a busy machine needs real time for it.
  await expect
    .poll(async () => (await page.clock.runFor(500), page.getByTestId('pairing-info').isVisible()), { timeout: 30_000 })
    .toBe(true);
  await expect(splash(page)).toHaveCount(0);
  expect(warnings).toContain('[PairingScreen] QR polling timeout');
  expect(endpoints.requests.filter((request) => request === '/pairing-qr').length).toBeGreaterThan(1);
});

test('a host that keeps its code to its own machine (403) ends the look-up at once', async ({ page }) => {
  host.routes.set('/pairing-qr', (_request, response, url) => {
    endpoints.requests.push(url.pathname);
    response.writeHead(403);
    response.end('the pairing code is shown only on the host');
  });
  const warnings: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'warning') warnings.push(message.text());
  });
  await openClient(page, host);
  // No 20 s splash: the instructions come as soon as the one refusal has arrived.
  await expect(page.getByTestId('pairing-info')).toBeVisible({ timeout: 5_000 });
  await expect(splash(page)).toHaveCount(0);
  expect(endpoints.requests.filter((request) => request === '/pairing-qr')).toEqual(['/pairing-qr']);
  expect(warnings.some((text) => text.startsWith('[PairingScreen] QR look-up refused'))).toBe(true);
  expect(host.connections).toHaveLength(0);
});

test('an expired code shows qr_expired, and new_qr pairs with the host current code', async ({ page }) => {
  endpoints.validCodes = new Set(['CODE-2']);
  endpoints.currentCode = 'CODE-2';
  await openClient(page, host, { path: '/app/#pair=OLD' });
  await expect(errorTop(page)).toContainText(/QR code expirado|QR code expired/);
  await expect(errorBottom(page)).toContainText(/QR code expirado|QR code expired/);
  await page.getByRole('button', { name: /Novo QR|New QR/ }).click();
  const connection = await connectionNumber(host, 1);
  await acceptHandshake(connection);
  await expect(page.getByTestId('terminal-view')).toBeVisible();
  expect(endpoints.requests).toEqual([
    '/pairing-consume?code=OLD',
    '/pairing-qr',
    '/pairing-consume?code=CODE-2',
  ]);
});

test('a pasted PAIRING_JSON payload, corrected in the field, connects with what the field holds', async ({ page, context }) => {
  endpoints.currentCode = null;
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openClient(page, host, { path: '/app/#pair=NONE' }); // no look-up; the code is refused
  await expect(errorTop(page)).toBeVisible();
  const payload = { host_id: 'pasted', ws_url: host.wsUrl, pairing_token: 'pasted-token-42' };
  await page.evaluate((text) => navigator.clipboard.writeText(text), `host log\nPAIRING_JSON:  ${JSON.stringify(payload)}  \n`);
  await page.getByRole('button', { name: /Colar|Paste/ }).click();
  await expect(page.getByTestId('pairing-payload')).toContainText('pasted');
  await expect(jsonField(page)).toHaveValue(JSON.stringify(payload, null, 2));
  // A first press with a wrong address fails; the field, corrected, is read again on the next.
  await jsonField(page).fill('{"ws_url":"http://elsewhere.invalid/ws","pairing_token":"edited"}');
  await connectButton(page).click();
  await expect(errorBottom(page)).toHaveText(/ws_url must start with ws:\/\/ or wss:\/\//);
  await jsonField(page).fill(JSON.stringify({ ws_url: host.wsUrl, pairing_token: 'corrected-token' }));
  await connectButton(page).click();
  const connection = await connectionNumber(host, 1);
  expect(await acceptHandshake(connection)).toEqual({ type: 'auth', token: 'corrected-token' });
});

test('a payload on the clipboard when the screen opens is shown at once', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const payload = { host_id: 'from-clipboard', ws_url: host.wsUrl, pairing_token: 'clip-token' };
  await openClient(page, host, {
    path: '/app/#pair=NONE',
    beforeGoto: async () => {
      await page.goto(`${host.origin}/nothing-here`);
      await page.evaluate((text) => navigator.clipboard.writeText(text), `PAIRING_JSON: ${JSON.stringify(payload)}`);
    },
  });
  await expect(page.getByTestId('pairing-payload')).toContainText('from-clipboard');
});

test.describe('bad input ends in the error text and never reaches the transport', () => {
  const cases: Array<[string, string, RegExp]> = [
    ['non-JSON text', 'this is not json', /^Invalid JSON payload$/],
    ['an empty token', '{"ws_url":"ws://127.0.0.1:1/ws","pairing_token":""}', /^Invalid payload: missing ws_url or pairing_token$/],
    ['a missing URL', '{"pairing_token":"t"}', /^Invalid payload: missing ws_url or pairing_token$/],
    ['an http URL', '{"ws_url":"http://127.0.0.1:1/ws","pairing_token":"t"}', /^Invalid payload: ws_url must start with ws:\/\/ or wss:\/\/$/],
    ['a javascript URL', '{"ws_url":"javascript:alert(1)","pairing_token":"t"}', /ws_url must start with ws:\/\/ or wss:\/\//],
  ];
  for (const [name, text, expected] of cases) {
    test(name, async ({ page }) => {
      endpoints.currentCode = null;
      await openClient(page, host, { path: '/app/#pair=NONE' });
      await expect(errorTop(page)).toBeVisible();
      await jsonField(page).fill(text);
      await connectButton(page).click();
      await expect(errorBottom(page)).toHaveText(expected);
      await expect(jsonField(page)).toHaveValue(text);
      expect(host.connections).toHaveLength(0);
    });
  }
});

test.describe('use this host: the host failures end in their error texts', () => {
  test('no code header, then a failing host, then success', async ({ page }) => {
    host.routes.set('/pairing-qr', (_request, response, url) => {
      endpoints.requests.push(url.pathname);
      if (endpoints.currentCode === 'broken') {
        response.writeHead(503);
        response.end('down');
      } else if (endpoints.currentCode === null) {
        response.writeHead(200);
        response.end('no header');
      } else {
        response.writeHead(200, { 'X-QUORVEX-PAIR-URL': `${host.origin}/#pair=${endpoints.currentCode}` });
        response.end('ok');
      }
    });
    endpoints.currentCode = null;
    await openClient(page, host, { path: '/app/#pair=NONE' });
    const useHost = page.getByRole('button', { name: /Usar este Host|Use this Host/ });
    await useHost.click();
    await expect(errorBottom(page)).toHaveText('No X-QUORVEX-PAIR-URL header');
    endpoints.currentCode = 'broken';
    await useHost.click();
    await expect(errorBottom(page)).toHaveText('HTTP 503 on pairing-qr');
    endpoints.currentCode = 'CODE-9';
    endpoints.validCodes = new Set();
    endpoints.consumeOverride = { status: 500, body: 'database locked' };
    await useHost.click();
    await expect(errorBottom(page)).toHaveText('HTTP 500 on pairing-consume');
    endpoints.consumeOverride = null;
    endpoints.validCodes = new Set(['CODE-9']);
    await useHost.click();
    await acceptHandshake(await connectionNumber(host, 1));
    await expect(page.getByTestId('terminal-view')).toBeVisible();
  });

  test('a consumed link code answered with a server error reports status and body', async ({ page }) => {
    endpoints.consumeOverride = { status: 500, body: 'database locked' };
    await openClient(page, host, { path: '/app/#pair=CODE-1' });
    await expect(errorBottom(page)).toHaveText('HTTP 500: database locked');
  });
});
