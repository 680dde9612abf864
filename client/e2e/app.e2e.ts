// The application shell in Chromium against a scripted host: start-up reconnection, the outer
// retry loop, the connection banner, the menu, the model picker, the QR dialog, width modes.
import { expect, test, type Page } from '@playwright/test';
import { acceptHandshake, connectionNumber, openClient, type PairingEndpoints, pairingHostPerTest, pauseClock, QR_SVG, REFRESH_TOKEN, warmWebSocketThrottle } from './app-fixtures';
import { PageLog } from './app-logs';
import type { ScriptedHost } from './support/scripted-host';

let host: ScriptedHost;
let endpoints: PairingEndpoints;

pairingHostPerTest((started, installed) => {
  host = started;
  endpoints = installed;
});

const SCREENSHOTS = process.env.QUORVEX_SCREENSHOT_DIR;
async function screenshot(page: Page, name: string): Promise<void> {
  if (!SCREENSHOTS) return;
  // Let a dialog finish fading in (the page's own clock may be paused).
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getComputedTiming().iterations !== Infinity)
        .map((animation) => animation.finished.catch(() => {})),
    ),
  );
  await page.screenshot({ path: `${SCREENSHOTS}/${name}.png` });
}

const terminalView = (page: Page) => page.getByTestId('terminal-view');
const banner = (page: Page) => page.getByTestId('connection-banner');

/** Pairs through a "#pair=" link and finishes the handshake; the terminal view is up. */
async function pairAndConnect(page: Page) {
  await openClient(page, host, { path: '/app/#pair=CODE-1' });
  const connection = await connectionNumber(host, 1);
  await acceptHandshake(connection);
  await expect(terminalView(page)).toBeVisible();
  return connection;
}

test('the pairing home: pairing screen and the five navigation buttons', async ({ page }) => {
  endpoints.currentCode = null;
  await page.clock.install();
  await openClient(page, host);
  // The host has no code (401): the look-up ends at once and says how to get one.
  await expect(page.getByTestId('pairing-error-top')).toContainText('quorvex-devhost pair');
  for (const label of ['Keys & Providers', 'Workspaces', 'Fleet Command', 'Usage', 'Life']) {
    await expect(page.getByRole('button', { name: label, exact: true })).toBeVisible();
  }
  expect(await page.locator('#quorvex-jetbrains-mono').getAttribute('href')).toBe('/fonts/jetbrains-mono.css');
  expect(await page.locator('style#quorvex-viewport-lock').count()).toBe(1);
  await screenshot(page, 'pairing-home');
  await page.getByRole('button', { name: 'Fleet Command', exact: true }).click();
  await expect(page.getByTestId('pairing-screen')).toHaveCount(0);
});

test('start-up reconnection answers the welcome with the saved refresh token', async ({ page }) => {
  const log = new PageLog(page);
  endpoints.currentCode = null;
  await openClient(page, host, { saved: { refresh: REFRESH_TOKEN, wsUrl: host.wsUrl } });
  await log.next(/\[App\] Reconnecting with the saved credentials/);
  const connection = await connectionNumber(host, 1);
  expect(connection.url.searchParams.get('token')).toBe(REFRESH_TOKEN);
  const answer = await acceptHandshake(connection, { expect: 'refresh' });
  expect(answer).toEqual({ type: 'refresh', refreshToken: REFRESH_TOKEN, sessionId: 'session-1' });
  await expect(terminalView(page)).toBeVisible();
  // The pairing screen, shown meanwhile, left the start-up attempt alone.
  expect(host.connections).toHaveLength(1);
});

test('a corrupted saved token is cleared at start-up and pairing is shown', async ({ page }) => {
  const log = new PageLog(page);
  endpoints.currentCode = null;
  await openClient(page, host, { saved: { refresh: 'short-token', wsUrl: host.wsUrl } });
  await log.next(/\[App\] Corrupted refresh token detected, clearing storage/);
  await expect(page.getByTestId('pairing-screen')).toBeVisible();
  await expect
    .poll(() => page.evaluate(() => [localStorage.getItem('quorvex-ws-url'), localStorage.getItem('quorvex-refresh')]))
    .toEqual([null, null]);
  await page.waitForTimeout(300);
  expect(host.connections).toHaveLength(0);
});

test('an unreachable host is tried for as long as it takes, at most 30 s apart, and the credentials stay', async ({ page }) => {
  test.setTimeout(90_000);
  const log = new PageLog(page);
  endpoints.currentCode = null;
  await page.clock.install();
  await openClient(page, host, { saved: { refresh: REFRESH_TOKEN, wsUrl: 'ws://127.0.0.1:1/ws' } });
  await warmWebSocketThrottle(page, host);
  await log.next(/\[App\] Reconnecting with the saved credentials/);
  // The terminal shows at once, with the banner, instead of the pairing screen.
  await expect(terminalView(page)).toBeVisible();
  const delays: number[] = [];
  for (let retry = 1; retry <= 70; retry += 1) {
    const [, delay] = await log.next(/\[WebSocketManager\] Reconnecting in (\d+)ms/);
    delays.push(Number(delay));
    await page.clock.runFor(Number(delay));
  }
  expect(delays.slice(0, 6)).toEqual([1000, 2000, 4000, 8000, 16000, 30000]);
  expect(delays.slice(6).every((delay) => delay === 30000)).toBe(true);
  expect(log.count(/Max retries reached|clearing storage/)).toBe(0);
  expect(await page.evaluate(() => localStorage.getItem('quorvex-ws-url'))).toBe('ws://127.0.0.1:1/ws');
  await expect(banner(page)).toContainText(/No connection to the Host/);
  await expect(terminalView(page)).toBeVisible();
});

test('a dropped connection the transport restores: banner reconnecting, then connected for 2 s', async ({ page }) => {
  const log = new PageLog(page);
  await page.clock.install();
  const first = await pairAndConnect(page);
  // Time moves only when the test says; a frame's worth lets the page's effects run.
  await pauseClock(page);
  const bannerAfterFrame = async () => (await page.clock.runFor(20), banner(page).textContent({ timeout: 200 }).catch(() => null));
  await expect(banner(page)).toHaveCount(0);
  first.socket.terminate();
  await log.next(/\[WebSocketManager\] Reconnecting in 1000ms/);
  await expect.poll(bannerAfterFrame).toMatch(/^No connection to the Host\. Trying again in 1 s\.Reconnect now$/);
  await expect(terminalView(page)).toBeVisible();
  await page.clock.runFor(1000);
  const second = await connectionNumber(host, 2);
  expect(second.url.searchParams.get('token')).toBe(endpoints.payload.pairing_token);
  await log.next(/\[WebSocketManager\] Connected/);
  await expect.poll(bannerAfterFrame).toBe('Connected');
  await screenshot(page, 'banner-connected');
  await page.clock.runFor(1700);
  await expect(banner(page)).toHaveText('Connected');
  await page.clock.runFor(400);
  await expect(banner(page)).toHaveCount(0);
  await expect(terminalView(page)).toBeVisible();
});

test('a close with 4001 is final: the host refused the device, its credentials go and pairing shows', async ({ page }) => {
  const log = new PageLog(page);
  await page.clock.install();
  const first = await pairAndConnect(page);
  await expect.poll(() => page.evaluate(() => localStorage.getItem('quorvex-ws-url'))).toBe(host.wsUrl);
  first.socket.close(4001, 'revoked');
  await expect(page.getByTestId('pairing-screen')).toBeVisible();
  await log.next(/automatic reconnection stopped/);
  await page.clock.runFor(120_000);
  expect(host.connections).toHaveLength(1);
  await expect.poll(() => page.evaluate(() => localStorage.getItem('quorvex-ws-url'))).toBeNull();
  // The user pairs again by hand.
  endpoints.validCodes.add('CODE-1');
  await page.getByRole('button', { name: /Usar este Host|Use this Host/ }).click();
  await acceptHandshake(await connectionNumber(host, 2), { expect: 'auth' });
  await expect(terminalView(page)).toBeVisible();
});

test('the menu: its items, the model picker switch_model and toast, disconnect', async ({ page }) => {
  await page.clock.install();
  const connection = await pairAndConnect(page);
  connection.send({ type: 'output', session_id: 'session-1', data: '$ ls\r\nREADME.md  client  devhost  native  web\r\n$ ' });
  await expect(page.locator('.xterm-rows')).toContainText('README.md');
  await pauseClock(page);
  await page.getByRole('button', { name: 'More actions' }).click();
  const menu = page.getByTestId('terminal-menu');
  await expect(menu.getByRole('menuitem')).toHaveText([
    'Copy terminal',
    'Select Model',
    'Workspaces',
    'Fleet Command',
    'Usage',
    'Keys & Providers',
    'Life',
    'Cockpit',
    'Disconnect',
  ]);
  await screenshot(page, 'terminal-menu-open');
  await menu.getByRole('menuitem', { name: 'Select Model' }).click();
  const picker = page.getByRole('dialog', { name: 'Select Model' });
  await expect(picker).toBeVisible();
  await screenshot(page, 'dialog-model-picker');
  await picker.getByRole('button', { name: 'kimi-k3' }).click();
  await expect(picker).toHaveCount(0);
  expect(await connection.next('switch_model')).toEqual({ type: 'switch_model', cli: 'kimi', modelId: 'kimi-k3' });
  await expect(page.getByTestId('toast')).toHaveText('Switching to kimi-k3...');
  await page.clock.runFor(3100);
  await expect(page.getByTestId('toast')).toHaveCount(0);

  // Copy: the whole terminal goes to the clipboard, with a toast for 2 s. Each item closes the
  // menu.
  await expect(menu).toHaveCount(0);
  await page.getByRole('button', { name: 'More actions' }).click();
  await menu.getByRole('menuitem', { name: 'Copy terminal' }).click();
  await expect.poll(async () => (await page.clock.runFor(20), page.getByTestId('toast').textContent())).toBe('Copied!');
  await page.clock.runFor(2100);
  await expect(page.getByTestId('toast')).toHaveCount(0);

  // Cancel closes without sending.
  await page.getByRole('button', { name: 'More actions' }).click();
  await menu.getByRole('menuitem', { name: 'Select Model' }).click();
  await page.getByRole('button', { name: 'Cancel' }).click();
  await expect(picker).toHaveCount(0);

  await page.getByRole('button', { name: 'More actions' }).click();
  await menu.getByRole('menuitem', { name: 'Disconnect' }).click();
  await expect(page.getByTestId('pairing-screen')).toBeVisible();
  await expect.poll(() => connection.socket.readyState).toBe(3);
  expect(connection.received.filter((message) => message.type === 'switch_model')).toHaveLength(1);
});

test('pairing another host does not offer it the saved refresh token of the first', async ({ page }) => {
  // Saved credentials of a host that is gone; the user pairs with this one instead.
  await openClient(page, host, {
    path: '/app/#pair=CODE-1',
    saved: { refresh: 'refresh.of.another.host.0123456789', wsUrl: 'ws://127.0.0.1:1/ws' },
  });
  const connection = await connectionNumber(host, 1);
  expect(await acceptHandshake(connection)).toEqual({ type: 'auth', token: endpoints.payload.pairing_token });
  await expect(terminalView(page)).toBeVisible();
  await expect.poll(() => page.evaluate(() => localStorage.getItem('quorvex-ws-url'))).toBe(host.wsUrl);
});

test('workspaces from the menu keeps the connection and asks the host', async ({ page }) => {
  const connection = await pairAndConnect(page);
  await page.getByRole('button', { name: 'More actions' }).click();
  await page.getByTestId('terminal-menu').getByRole('menuitem', { name: 'Workspaces' }).click();
  await connection.next('workspaces_list');
  connection.send({ type: 'workspaces_list', workspaces: [{ id: 'w1', nome: 'Alpha', cwd: '/srv/alpha', status: 'ativo' }] });
  await expect(page.getByText('Alpha', { exact: true })).toBeVisible();
  await expect(terminalView(page)).toHaveCount(0);
  expect(connection.socket.readyState).toBe(1);
  await page.getByRole('button', { name: /Back/ }).click();
  await expect(terminalView(page)).toBeVisible();
});

test('the QR dialog draws the host SVG, and says qr_unavailable when the fetch fails', async ({ page }) => {
  await pairAndConnect(page);
  await page.getByRole('button', { name: 'Show pairing QR' }).click();
  const dialog = page.getByRole('dialog', { name: 'Pair phone' });
  await expect(dialog.getByTestId('qr-image')).toBeVisible();
  const src = await dialog.getByTestId('qr-image').getAttribute('src');
  expect(decodeURIComponent(src!.slice(src!.indexOf(',') + 1))).toBe(QR_SVG);
  await expect(dialog).toContainText('Point your phone camera');
  expect(endpoints.requests).toContain('/pairing-qr?format=svg');
  await screenshot(page, 'dialog-qr');
  await dialog.getByTestId('qr-box').click();
  await expect(dialog).toHaveCount(0);

  endpoints.svgStatus = 500;
  await page.getByRole('button', { name: 'Show pairing QR' }).click();
  await expect(dialog).toContainText('QR unavailable: the app is not served by a Host.');
  await screenshot(page, 'dialog-qr-unavailable');
  await dialog.getByTestId('qr-box').click();

  // A host reached over the network keeps its code to its own machine: the dialog says where to look.
  endpoints.svgStatus = 403;
  await page.getByRole('button', { name: 'Show pairing QR' }).click();
  await expect(dialog).toContainText('This Host shows its pairing QR only on its own machine');
});

test('the desktop window starts in real width at any shape: a steady font, columns that follow the window', async ({ page }) => {
  // The desktop shell's page object (the bridge needs no answers here).
  await page.addInitScript(() => {
    Object.defineProperty(window, '__QUORVEX_SHELL__', {
      value: Object.freeze({
        invoke: async () => {
          throw new Error('not here');
        },
        listen: async () => () => {},
      }),
    });
  });
  await page.setViewportSize({ width: 380, height: 800 });
  const connection = await pairAndConnect(page);
  const toggle = page.locator('.mode-toggle');
  await expect(toggle).toHaveAttribute('aria-label', 'Fit to screen');
  const lastResize = () => connection.received.filter((message) => message.type === 'resize').at(-1) as { cols: number; mode: string } | undefined;
  const fontSize = () => page.locator('.xterm-helper-textarea').evaluate(() => getComputedStyle(document.querySelector('.xterm-rows')!).fontSize);
  const columns: number[] = [];
  for (const width of [380, 410, 440, 480, 1280]) {
    await page.setViewportSize({ width, height: 800 });
    // Each wider window reports more columns at the same font size (the reports are debounced, so
    // wait for the one that follows this width).
    const previous = columns.at(-1) ?? 0;
    await expect
      .poll(async () => (await fontSize()) === '13px' && lastResize()?.mode === 'real' && lastResize()!.cols > previous)
      .toBe(true);
    columns.push(lastResize()!.cols);
  }
  expect(columns.at(-1)).toBeGreaterThan(columns[0] * 3);
  await expect(toggle).toHaveAttribute('aria-label', 'Fit to screen');
});

test('rotation sets the width mode until the user picks one', async ({ page }) => {
  await page.setViewportSize({ width: 400, height: 800 });
  await pairAndConnect(page);
  const toggle = page.locator('.mode-toggle');
  // Portrait: fit mode, whose button offers real width.
  await expect(toggle).toHaveAttribute('aria-label', 'Real width');
  await screenshot(page, 'terminal-portrait');
  await page.setViewportSize({ width: 800, height: 400 });
  await expect(toggle).toHaveAttribute('aria-label', 'Fit to screen');
  await page.setViewportSize({ width: 820, height: 420 });
  await expect(toggle).toHaveAttribute('aria-label', 'Fit to screen');
  await toggle.click();
  await expect(toggle).toHaveAttribute('aria-label', 'Real width');
  await page.setViewportSize({ width: 400, height: 800 });
  await page.setViewportSize({ width: 800, height: 400 });
  await expect(toggle).toHaveAttribute('aria-label', 'Real width');
});
