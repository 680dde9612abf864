// A page opened with a pairing link: the pairing request goes out as the script starts, before
// anything is drawn; the first screen is the terminal (a link that pairs never draws the pairing
// screen), which opens once the host has been asked for the shell; a refused link gives way to the
// pairing screen; the opening handshake does not wait for the browser's credential store.
import { expect, test, type Page } from '@playwright/test';
import { acceptHandshake, connectionNumber, openClient, PAIRING_TOKEN, type PairingEndpoints, pairingHostPerTest } from './app-fixtures';
import type { ScriptedHost } from './support/scripted-host';

let host: ScriptedHost;
let endpoints: PairingEndpoints;

pairingHostPerTest((started, installed) => {
  host = started;
  endpoints = installed;
});

/**
 * Keeps, from the page's first moment, the order of what happens: the pairing request asked for,
 * the first drawing into the page's root, and each screen the first time it is drawn.
 */
async function watchStart(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const order: string[] = [];
    (window as unknown as { order: string[] }).order = order;
    const note = (what: string) => {
      if (!order.includes(what)) order.push(what);
    };
    const nativeFetch = window.fetch.bind(window);
    window.fetch = (input, init) => {
      if (String(input instanceof Request ? input.url : input).includes('/pairing-consume')) note('pairing request');
      return nativeFetch(input, init);
    };
    new MutationObserver(() => {
      const root = document.getElementById('root');
      if (root && root.childElementCount > 0) note('first drawing');
      for (const id of ['pairing-screen', 'terminal-view']) if (document.querySelector(`[data-testid="${id}"]`)) note(id);
    }).observe(document, { childList: true, subtree: true });
  });
}

const order = (page: Page) => page.evaluate(() => (window as unknown as { order: string[] }).order);

/**
 * The page's clock stands still: none of its timers fires, so the test does not depend on how
 * fast the machine is (the first screen's longest wait for the handshake, the store's time limit).
 */
async function stopClock(page: Page): Promise<void> {
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
}

test('the pairing request goes out before the first drawing; the first screen is the terminal, opened once the shell is asked for', async ({ page }) => {
  await stopClock(page);
  await watchStart(page);
  await openClient(page, host, { path: '/app/#pair=CODE-1' });
  const connection = await connectionNumber(host, 1);
  // While the handshake runs the terminal's screen is there, its terminal not yet open.
  await expect(page.getByTestId('terminal-view')).toBeVisible();
  expect(await order(page)).toEqual(['pairing request', 'first drawing', 'terminal-view']);
  connection.send({ type: 'welcome', session_id: 'session-1' });
  expect(await connection.next('auth')).toEqual({ type: 'auth', token: PAIRING_TOKEN });
  await expect(page.locator('.xterm')).toHaveCount(0);
  connection.send({ type: 'auth_result', ok: true, refreshToken: 'refresh.token.0123456789abcdef' });
  await connection.next('spawn');
  await expect(page.locator('.xterm-screen')).toBeVisible();
  expect(await order(page)).toEqual(['pairing request', 'first drawing', 'terminal-view']);
  expect(endpoints.requests).toEqual(['/pairing-consume?code=CODE-1']);
  expect(new URL(page.url()).hash).toBe('');
});

test('a refused link code gives way to the pairing screen with the refusal at once', async ({ page }) => {
  await watchStart(page);
  await openClient(page, host, { path: '/app/#pair=OLD' });
  await expect(page.getByTestId('pairing-error-top')).toContainText(/QR code expirado|QR code expired/);
  await expect(page.getByTestId('terminal-view')).toHaveCount(0);
  const seen = await order(page);
  expect(seen.slice(0, 2)).toEqual(['pairing request', 'first drawing']);
  expect(seen).toContain('pairing-screen');
  // The link's code only: no look-up of the host's current code.
  expect(endpoints.requests).toEqual(['/pairing-consume?code=OLD']);
  expect(host.connections).toHaveLength(0);
});

test('the handshake does not wait for a credential store that never opens', async ({ page }) => {
  // Some browsers' IndexedDB never answers an open: the store would give up on each operation
  // only after its time limit, which never comes while the clock stands still.
  await stopClock(page);
  await page.addInitScript(() => {
    Object.defineProperty(IDBFactory.prototype, 'open', { value: () => ({}) as IDBOpenDBRequest });
  });
  await openClient(page, host, { path: '/app/#pair=CODE-1' });
  const connection = await connectionNumber(host, 1);
  expect(await acceptHandshake(connection)).toEqual({ type: 'auth', token: PAIRING_TOKEN });
  await expect(page.getByTestId('terminal-view')).toBeVisible();
});

test('a link the host refuses after its connection came up leaves a pairing screen as without a link', async ({ page }) => {
  // The host's current code is another one: the pairing screen looks it up, as it does on a
  // page opened without a link.
  endpoints.currentCode = 'CODE-2';
  endpoints.validCodes.add('CODE-2');
  await openClient(page, host, { path: '/app/#pair=CODE-1' });
  const first = await connectionNumber(host, 1);
  first.send({ type: 'welcome', session_id: 'session-1' });
  await first.next('auth');
  first.send({ type: 'auth_result', ok: false, reason: 'pairing token invalid, already used or expired; pair again' });
  first.socket.close(4001, 'authentication refused');
  const second = await connectionNumber(host, 2);
  await acceptHandshake(second);
  await expect(page.getByTestId('terminal-view')).toBeVisible();
  expect(endpoints.requests).toEqual(['/pairing-consume?code=CODE-1', '/pairing-qr', '/pairing-consume?code=CODE-2']);
});
