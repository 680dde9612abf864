import { test, expect } from '@playwright/test';
import type { ScriptedHost } from './support/scripted-host';
import { deliver, expectSent, installPausedClock, openScreen, startHarnessHost } from './console-harness/setup';

let host: ScriptedHost;
test.beforeAll(async () => {
  host = await startHarnessHost();
});
test.afterAll(async () => {
  await host.close();
});
test.use({ locale: 'en-US' });

const cardValue = (page: import('@playwright/test').Page, title: string) =>
  page.getByLabel(title, { exact: true }).locator('.q-text').nth(1);

test('shows both durations and refreshes every 10 seconds', async ({ page }, info) => {
  await installPausedClock(page);
  const connection = (await openScreen(page, host, 'usage', { mountConnected: true }))!;
  await expectSent(connection, 'get_usage', 1);
  await expect(page.getByText('Loading usage...')).toBeVisible();
  await deliver(page, connection, { type: 'usage_info', session_seconds: 3725, day_seconds: 60 }, { paused: true });
  await expect(cardValue(page, 'Current session')).toHaveText('1h 2m 5s');
  await expect(cardValue(page, 'Today')).toHaveText('1m 0s');
  await expect(page.getByText('Time in this session')).toBeVisible();
  await expect(page.getByText('Total terminal time today')).toBeVisible();
  await page.screenshot({ path: info.outputPath('usage.png') });

  await page.clock.runFor(9_900);
  await expectSent(connection, 'get_usage', 1);
  await page.clock.runFor(200);
  await expectSent(connection, 'get_usage', 2);
  await expect(page.getByText('Loading usage...')).toBeVisible();
  await deliver(page, connection, { type: 'usage_info', session_seconds: 59, day_seconds: 3600 }, { paused: true });
  await expect(cardValue(page, 'Current session')).toHaveText('59s');
  await expect(cardValue(page, 'Today')).toHaveText('1h 0m 0s');

  // Missing or unusable figures count as zero.
  await page.clock.runFor(10_000);
  await expectSent(connection, 'get_usage', 3);
  await deliver(page, connection, { type: 'usage_info', session_seconds: 'long' }, { paused: true });
  await expect(cardValue(page, 'Current session')).toHaveText('0s');
  await expect(cardValue(page, 'Today')).toHaveText('0s');
});

test('a host that never answers shows zeros after 5 seconds', async ({ page }) => {
  await installPausedClock(page);
  const connection = (await openScreen(page, host, 'usage', { mountConnected: true }))!;
  await expectSent(connection, 'get_usage', 1);
  await page.clock.runFor(4_900);
  await expect(page.getByText('Loading usage...')).toBeVisible();
  await page.clock.runFor(200);
  await expect(cardValue(page, 'Current session')).toHaveText('0s');
  await expect(cardValue(page, 'Today')).toHaveText('0s');
  await expect(page.getByRole('alert')).toHaveCount(0);
});

test('opened while disconnected shows the error above zeroed cards and sends nothing', async ({ page }) => {
  await page.clock.install({ time: Date.UTC(2025, 4, 1) });
  await openScreen(page, host, 'usage', { connectLater: true });
  await expect(page.getByRole('alert')).toHaveText('No connection to Host');
  await expect(cardValue(page, 'Current session')).toHaveText('0s');
  await expect(cardValue(page, 'Today')).toHaveText('0s');

  const arriving = host.nextConnection();
  await page.evaluate(() => window.connectNow());
  const connection = await arriving;
  await expectSent(connection, 'get_usage', 1);
  await deliver(page, connection, { type: 'usage_info', session_seconds: 65, day_seconds: 7325 });
  await expect(page.getByRole('alert')).toHaveCount(0);
  await expect(cardValue(page, 'Current session')).toHaveText('1m 5s');
  await expect(cardValue(page, 'Today')).toHaveText('2h 2m 5s');

  // Losing the connection keeps the last figures under the error.
  await page.evaluate(() => window.disconnectNow());
  await expect(page.getByRole('alert')).toHaveText('No connection to Host');
  await expect(cardValue(page, 'Current session')).toHaveText('1m 5s');
});

test('reads in Portuguese', async ({ browser }) => {
  const context = await browser.newContext({ locale: 'pt-BR' });
  const page = await context.newPage();
  await openScreen(page, host, 'usage', { connectLater: true });
  await expect(page.getByRole('heading', { name: 'Uso' })).toBeVisible();
  await expect(page.getByRole('alert')).toHaveText('Sem conexao com o Host');
  await expect(page.getByText('< Voltar')).toBeVisible();
  await context.close();
});
