// Alerts in Chromium against a scripted host: the dialog, its answers, its tone, and where it waits.
import { expect, test, type Page } from '@playwright/test';
import { acceptHandshake, connectionNumber, installPairingEndpoints, openClient } from './app-fixtures';
import { startScriptedHost, type HostConnection, type ScriptedHost } from './support/scripted-host';

let host: ScriptedHost;

test.beforeEach(async () => {
  host = await startScriptedHost();
  installPairingEndpoints(host);
});
test.afterEach(async () => {
  await host.close();
});

const alert = (id: string, extra: Record<string, unknown> = {}) => ({
  type: 'alert',
  id,
  event: 'tool_use',
  title: `Run command ${id}?`,
  detail: 'rm -rf build/',
  timestamp: 1_700_000_000,
  ...extra,
});

// Records every tone: the oscillator's waveform and frequency, and how long it plays.
async function recordTones(page: Page) {
  await page.addInitScript(() => {
    const tones: Array<{ type: string; frequency: number; seconds: number }> = [];
    (window as unknown as { __tones: typeof tones }).__tones = tones;
    const Original = window.AudioContext;
    window.AudioContext = class extends Original {
      override createOscillator() {
        const oscillator = super.createOscillator();
        const start = oscillator.start.bind(oscillator);
        const stop = oscillator.stop.bind(oscillator);
        let startedAt = 0;
        oscillator.start = (when?: number) => {
          startedAt = when ?? 0;
          start(when);
        };
        oscillator.stop = (when?: number) => {
          tones.push({ type: oscillator.type, frequency: oscillator.frequency.value, seconds: (when ?? 0) - startedAt });
          stop(when);
        };
        return oscillator;
      }
    } as typeof AudioContext;
  });
}

const tones = (page: Page) => page.evaluate(() => (window as unknown as { __tones: unknown[] }).__tones);

async function connect(page: Page): Promise<HostConnection> {
  await openClient(page, host, { path: '/app/#pair=CODE-1' });
  const connection = await connectionNumber(host, 1);
  await acceptHandshake(connection);
  await expect(page.getByTestId('terminal-view')).toBeVisible();
  return connection;
}

test('two alerts in a row: the dialog shows the second, and one answer goes out for it', async ({ page }) => {
  await recordTones(page);
  const connection = await connect(page);
  connection.send(alert('a1', { severity: 'warning' }));
  connection.send(alert('a2', { severity: 'critical', title: 'Delete the build folder?' }));
  const dialog = page.getByTestId('alert-dialog');
  await expect(dialog).toContainText('⚠️ Delete the build folder?');
  await expect(dialog).toContainText('rm -rf build/');
  await expect(dialog).toContainText('tool_use');
  if (process.env.QUORVEX_SCREENSHOT_DIR) {
    await page.screenshot({ path: `${process.env.QUORVEX_SCREENSHOT_DIR}/dialog-alert.png` });
  }
  // Neither the escape key nor a tap beside it closes it.
  await page.keyboard.press('Escape');
  await page.mouse.click(5, 300);
  await expect(dialog).toBeVisible();
  await dialog.getByRole('button', { name: 'Approve' }).click();
  await expect(dialog).toHaveCount(0);
  expect(await connection.next('alert_response')).toEqual({ type: 'alert_response', alert_id: 'a2', action: 'approve' });
  await page.waitForTimeout(300);
  expect(connection.received.filter((message) => message.type === 'alert_response')).toHaveLength(1);
  expect(await tones(page)).toEqual([
    { type: 'triangle', frequency: 660, seconds: expect.closeTo(0.3, 5) },
    { type: 'square', frequency: 880, seconds: expect.closeTo(0.5, 5) },
  ]);
});

test('each answer sends its action; an alert without a numeric timestamp is ignored', async ({ page }) => {
  const connection = await connect(page);
  connection.send(alert('bad', { timestamp: 'yesterday' }));
  connection.send(alert('r1', { severity: 'info', title: '' }));
  const dialog = page.getByTestId('alert-dialog');
  await expect(dialog).toContainText('ℹ️ Alert');
  await dialog.getByRole('button', { name: 'Reject' }).click();
  expect(await connection.next('alert_response')).toEqual({ type: 'alert_response', alert_id: 'r1', action: 'reject' });
  connection.send(alert('p1', { event: '' }));
  await dialog.getByRole('button', { name: 'Postpone' }).click();
  expect(await connection.next('alert_response')).toEqual({ type: 'alert_response', alert_id: 'p1', action: 'postpone' });
  expect(connection.received.some((message) => message.alert_id === 'bad')).toBe(false);
});

test('an alert that arrives on a console screen waits there and shows back in the terminal', async ({ page }) => {
  await recordTones(page);
  const connection = await connect(page);
  await page.getByRole('button', { name: 'More actions' }).click();
  await page.getByTestId('terminal-menu').getByRole('menuitem', { name: 'Life' }).click();
  await expect(page.getByTestId('terminal-view')).toHaveCount(0);
  connection.send(alert('w1'));
  await expect.poll(() => tones(page)).toHaveLength(1);
  await expect(page.getByTestId('alert-dialog')).toHaveCount(0);
  await page.getByRole('button', { name: /Back|Voltar/ }).first().click();
  await expect(page.getByTestId('alert-dialog')).toContainText('Run command w1?');
});
