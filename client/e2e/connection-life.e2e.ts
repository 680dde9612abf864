// Connection life against the reference host: a host away for half an hour (the browser's clock
// run forward), restarted, frozen with SIGSTOP, and a second tab that takes the session over. The
// page keeps its terminal and its pairing throughout, says what is going on in the banner, and
// comes back to a working shell without pairing again.
import { expect, test, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  pairAndWaitForPrompt,
  startReferenceHost,
  terminalText,
  waitForPrompt,
  type ReferenceHost,
} from './support/reference-host';

const SHOTS = 'test-results/connection-life';

// The catalog's base language, as a Brazilian user's browser gets it.
test.use({ locale: 'pt-BR' });

let host: ReferenceHost;

test.afterEach(async () => {
  await host?.stop();
});

const banner = (page: Page) => page.getByTestId('connection-banner');

async function run(page: Page, command: string): Promise<void> {
  await page.locator('.xterm-screen').click();
  await page.keyboard.type(command);
  await page.keyboard.press('Enter');
}

/** How many devices the host has paired (its device list on disk). */
function pairedDevices(): number {
  const stored = JSON.parse(readFileSync(join(host.stateDir, 'refresh-tokens.json'), 'utf8')) as { devices?: unknown[] };
  return Array.isArray(stored.devices) ? stored.devices.length : -1;
}

/** Whether the terminal shows `text`, also when a narrow screen wraps it over rows. */
async function screenHas(page: Page, text: string): Promise<boolean> {
  const squeeze = (value: string) => value.replace(/\s+/g, '');
  return squeeze((await terminalText(page)).join('')).includes(squeeze(text));
}

/** The shell answers: a command's output shows in the terminal. */
async function expectWorkingShell(page: Page, word: string): Promise<void> {
  await run(page, `echo ${word}-$((6*7))`);
  await expect.poll(async () => await screenHas(page, `${word}-42`), { timeout: 20_000 }).toBe(true);
}

for (const size of [
  { width: 1024, height: 700 },
  { width: 420, height: 800 },
  { width: 390, height: 844 },
]) {
  test(`${size.width}x${size.height}: a host away for 30 minutes is found again without pairing`, async ({ page }) => {
    test.setTimeout(180_000);
    host = await startReferenceHost();
    await page.clock.install();
    await page.setViewportSize(size);
    await pairAndWaitForPrompt(page, host);
    await run(page, 'echo before-the-outage');
    // The host has answered (its echo of the line at least) before it goes away.
    await expect.poll(async () => await screenHas(page, 'before-the-outage')).toBe(true);
    await waitForPrompt(page);

    await host.halt();
    // Half an hour in steps of 30 s: the terminal and its lines stay, with the banner on top.
    for (let minute = 0; minute < 30; minute += 0.5) {
      await page.clock.runFor(30_000);
      if (minute % 10 === 0) {
        await expect(page.getByTestId('terminal-view')).toBeVisible();
        await expect(banner(page)).toBeVisible();
        await expect(banner(page)).toContainText(/Sem conexao com o Host/);
      }
    }
    const box = await banner(page).boundingBox();
    expect(box && box.y >= 0 && box.y + box.height <= size.height).toBe(true);
    expect(await screenHas(page, 'before-the-outage')).toBe(true);
    await expect(page.getByTestId('retry-now')).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/away-${size.width}x${size.height}.png` });

    await host.start();
    // The next try is at most 30 s away. The page's clock goes on a second at a time while the
    // banner counts down, so that the attempt has the real time it needs to open.
    let waited = 0;
    await expect
      .poll(
        async () => {
          // Only while the banner counts down: an attempt under way runs in real time.
          const counting = /Nova tentativa/.test((await banner(page).textContent().catch(() => '')) ?? '');
          if (counting && waited < 40_000) {
            await page.clock.runFor(1000);
            waited += 1000;
          }
          return screenHas(page, 'O shell anterior terminou; este e um novo.');
        },
        { timeout: 30_000, intervals: [150] },
      )
      .toBe(true);
    expect(waited).toBeLessThanOrEqual(31_000);
    await expectWorkingShell(page, 'back');
    await page.screenshot({ path: `${SHOTS}/back-${size.width}x${size.height}.png` });
    expect(pairedDevices()).toBe(1);
    expect(await page.evaluate(() => localStorage.getItem('quorvex-ws-url'))).not.toBeNull();
  });
}

test('"Reconnect now" tries at once instead of waiting out the back-off', async ({ page }) => {
  host = await startReferenceHost();
  await page.clock.install();
  await page.setViewportSize({ width: 390, height: 844 });
  await pairAndWaitForPrompt(page, host);
  await host.halt();
  // Long enough for the back-off to reach its 30 s ceiling.
  for (let step = 0; step < 8; step += 1) await page.clock.runFor(16_000);
  await expect(banner(page)).toContainText(/Nova tentativa em \d+ s/);
  await host.start();
  await page.getByTestId('retry-now').click();
  // No time passes on the page's clock: only the button's attempt can have connected.
  await expect.poll(async () => await screenHas(page, 'O shell anterior terminou'), { timeout: 20_000 }).toBe(true);
  await expectWorkingShell(page, 'now');
});

test('a second tab takes the session over; the first says so and takes it back with its saved token', async ({ page, context }) => {
  host = await startReferenceHost();
  await page.setViewportSize({ width: 1024, height: 700 });
  await pairAndWaitForPrompt(page, host);
  await run(page, 'sleep 1000 &');
  await run(page, 'echo first-tab');
  await waitForPrompt(page);

  const second = await context.newPage();
  await second.setViewportSize({ width: 420, height: 800 });
  await second.goto(`${host.origin}/app/`);
  await expect(second.getByTestId('terminal-view')).toBeVisible({ timeout: 20_000 });
  // The same shell: its earlier output comes back as scrollback.
  await expect.poll(async () => await screenHas(second, 'first-tab'), { timeout: 20_000 }).toBe(true);

  await expect(banner(page)).toContainText('Este terminal foi aberto em outra aba ou dispositivo.');
  await expect(page.getByTestId('terminal-view')).toBeVisible();
  await page.screenshot({ path: `${SHOTS}/taken-over-1024x700.png` });
  await page.getByTestId('take-back').click();
  await expect(banner(second)).toContainText('Este terminal foi aberto em outra aba ou dispositivo.', { timeout: 20_000 });
  await second.screenshot({ path: `${SHOTS}/taken-over-420x800.png` });
  await expectWorkingShell(page, 'mine-again');
  // Still the shell with its background job, and still one paired device: no code was used.
  await run(page, 'jobs');
  await expect.poll(async () => await screenHas(page, 'sleep 1000'), { timeout: 20_000 }).toBe(true);
  expect(pairedDevices()).toBe(1);
  expect(await screenHas(page, 'O shell anterior terminou')).toBe(false);
});

test('a frozen host is noticed while typing, and the page comes back when it goes on', async ({ page }) => {
  test.setTimeout(90_000);
  host = await startReferenceHost();
  await page.setViewportSize({ width: 390, height: 844 });
  await pairAndWaitForPrompt(page, host);
  host.signal('SIGSTOP');
  const frozenAt = Date.now();
  await page.locator('.xterm-screen').click();
  await page.keyboard.type('echo still here');
  await expect(banner(page)).toContainText('O Host parou de responder', { timeout: 12_000 });
  expect(Date.now() - frozenAt).toBeLessThan(12_000);
  await expect(page.getByTestId('status-dot')).toHaveCSS('background-color', 'rgb(248, 81, 73)');
  await page.screenshot({ path: `${SHOTS}/frozen-390x844.png` });
  host.signal('SIGCONT');
  await page.getByTestId('retry-now').click();
  await expect(banner(page)).toBeHidden({ timeout: 30_000 });
  await page.keyboard.press('Enter');
  await expectWorkingShell(page, 'thawed');
  expect(pairedDevices()).toBe(1);
  // The host went on with its shell: the page is back in it, not in a new one.
  expect(await screenHas(page, 'O shell anterior terminou')).toBe(false);
});

test('after "Disconnect" the pairing screen reconnects with the saved credentials, and a used-up window says how to get a new code', async ({ page, browser }) => {
  host = await startReferenceHost();
  await page.setViewportSize({ width: 420, height: 800 });
  await pairAndWaitForPrompt(page, host);
  await run(page, 'echo kept-shell');
  await waitForPrompt(page);
  // Right after pairing the host's window is used up: the QR dialog says so, not that no host served the page.
  await page.getByRole('button', { name: 'Mostrar QR de pareamento' }).click();
  await expect(page.getByTestId('qr-box')).toContainText('Este Host ja pareou seus dispositivos.');
  await expect(page.getByTestId('qr-box')).toContainText('quorvex-devhost pair');
  await page.screenshot({ path: `${SHOTS}/qr-used-up-420x800.png` });
  await page.keyboard.press('Escape');
  await expect(page.getByTestId('qr-box')).toHaveCount(0);
  await page.getByRole('button', { name: 'Mais acoes' }).click();
  await page.getByText('Desconectar', { exact: true }).first().click();
  await expect(page.getByTestId('resume-saved-host')).toBeVisible();
  await page.getByRole('button', { name: 'Usar este Host' }).click();
  await expect(page.getByTestId('pairing-error-top')).toContainText('Este codigo de pareamento ja foi usado.');
  await expect(page.getByTestId('pairing-error-top')).toContainText('quorvex-devhost pair');
  await page.screenshot({ path: `${SHOTS}/used-up-420x800.png` });
  await page.getByTestId('resume-saved-host').click();
  await expect(page.getByTestId('terminal-view')).toBeVisible({ timeout: 20_000 });
  await expectWorkingShell(page, 'resumed');
  expect(pairedDevices()).toBe(1);

  // Another browser on the host's page: the window is used up, said at once.
  const other = await browser.newContext();
  const stranger = await other.newPage();
  const started = Date.now();
  await stranger.goto(`${host.origin}/app/`);
  await expect(stranger.getByTestId('pairing-error-top')).toContainText('Este codigo de pareamento ja foi usado.', { timeout: 5000 });
  expect(Date.now() - started).toBeLessThan(5000);
  await other.close();
});

test('a screen whose script cannot be fetched says so, and "try again" loads it', async ({ page }) => {
  host = await startReferenceHost();
  await page.setViewportSize({ width: 390, height: 844 });
  await page.route(/\/assets\/UsageScreen-[^/]*\.js$/, (route) => route.abort());
  await page.goto(`${host.origin}/app/#pair=unused`);
  await page.getByRole('button', { name: 'Uso', exact: true }).or(page.getByText('Uso', { exact: true })).first().click();
  await expect(page.getByTestId('load-failed')).toContainText('Nao foi possivel carregar esta tela.');
  await page.screenshot({ path: `${SHOTS}/load-failed-390x844.png` });
  await page.unroute(/\/assets\/UsageScreen-[^/]*\.js$/);
  await page.getByText('Tentar novamente').click();
  await expect(page.getByTestId('load-failed')).toBeHidden();
  await expect(page.getByTestId('screen-loading')).toBeHidden({ timeout: 10_000 });
});
