import { test, expect, type Page } from '@playwright/test';
import type { HostConnection, ScriptedHost } from './support/scripted-host';
import { deliver, expectSent, installPausedClock, openScreen, sent, startHarnessHost } from './console-harness/setup';

let host: ScriptedHost;
test.beforeAll(async () => {
  host = await startHarnessHost();
});
test.afterAll(async () => {
  await host.close();
});
test.use({ locale: 'en-US' });

const NOW = Date.UTC(2025, 4, 1, 12, 0, 0);

/** Answers the opening handshake so the store knows its current session. */
async function handshake(connection: HostConnection, sessionId = 'cur-1'): Promise<void> {
  connection.send({ type: 'welcome', session_id: sessionId });
  await connection.next('auth');
  connection.send({ type: 'auth_result', ok: true });
  await connection.next('spawn');
}

async function statusDotColours(page: Page): Promise<string[]> {
  return page.locator('.fleet-status-dot').evaluateAll((dots) => dots.map((dot) => getComputedStyle(dot).backgroundColor));
}

test('lists the sessions with their icons, titles, durations, colours and the current card', async ({ page }, info) => {
  await page.clock.install({ time: NOW });
  const connection = (await openScreen(page, host, 'fleet', { hostAuth: true }))!;
  await expect(page.getByText('Loading sessions...')).toBeVisible();
  // Nothing is asked before the host has accepted the connection.
  expect(sent(connection, 'list_sessions')).toHaveLength(0);
  await handshake(connection);
  await expectSent(connection, 'list_sessions', 1);

  connection.send({
    type: 'sessions_list',
    sessions: [
      { id: 'cur-1', agent: 'Claude', shell: 'zsh', status: 'running', cwd: '/home/u/app', started_at: NOW - 3_725_000, idle_ms: 0 },
      { id: 's2', shell: 'bash', status: 'idle', started_at: NOW - 3_600_000, idle_ms: 65_000 },
      42,
      { id: 's3', agent: 'aider', shell: 'fish', status: 'agent_active', started_at: NOW + 60_000, idle_ms: 999 },
      { id: 's4', agent: 'nemotron', shell: 'sh', status: 'exited', idle_ms: 'soon' },
      { id: 5, shell: 7, status: null },
    ],
  });

  const cards = page.getByTestId('fleet-card');
  await expect(cards).toHaveCount(5);
  const first = cards.nth(0);
  // The brain emoji, or its two-letter stand-in where no colour-emoji font is installed.
  await expect(first.getByTestId('agent-icon')).toHaveText(/^(\u{1F9E0}|CL)$/u);
  await expect(first).toContainText('Claude \u2022 zsh');
  await expect(first).toContainText('/home/u/app');
  await expect(first).toContainText(/Uptime: 1h 2m\s+Idle: 0s/);
  await expect(first).toContainText('Current');
  await expect(first).toHaveCSS('border-top-width', '2px');
  await expect(first).toHaveCSS('border-top-color', 'rgb(35, 134, 54)');

  const second = cards.nth(1);
  await expect(second.getByTestId('agent-icon')).toHaveText(/^(\u{1F4BB}|>_)$/u);
  await expect(second).toContainText(/Uptime: 1h 0m\s+Idle: 1m 5s/);
  await expect(second).toContainText('Reattach');
  await expect(second).toHaveCSS('border-top-width', '1px');
  await expect(cards.nth(2).getByTestId('agent-icon')).toHaveText(/^(\u{1F527}|AI)$/u);
  // A start time ahead of the page's clock reads 0s; 999 ms idle reads 0s.
  await expect(cards.nth(2)).toContainText(/Uptime: 0s\s+Idle: 0s/);
  await expect(cards.nth(3).getByTestId('agent-icon')).toHaveText(/^(\u26A1|NE)$/u);
  await expect(cards.nth(3)).toContainText(/Uptime: --\s+Idle: --/);

  // running, idle, agent_active, another word, missing
  expect(await statusDotColours(page)).toEqual([
    'rgb(57, 255, 136)',
    'rgb(210, 153, 34)',
    'rgb(57, 255, 136)',
    'rgb(139, 148, 158)',
    'rgb(139, 148, 158)',
  ]);

  const logs: string[] = [];
  page.on('console', (message) => logs.push(message.text()));
  await second.click();
  await expect.poll(() => logs).toContain('[FleetScreen] Reattach requested for: s2');

  await page.screenshot({ path: info.outputPath('fleet.png') });
});

test('polls every 10 seconds; an empty list keeps the loading view for 5 seconds', async ({ page }) => {
  await installPausedClock(page, NOW);
  const connection = (await openScreen(page, host, 'fleet'))!;
  await expectSent(connection, 'list_sessions', 1);
  await deliver(page, connection, { type: 'sessions_list', sessions: [] }, { paused: true });
  await page.clock.runFor(4_900);
  await expect(page.getByText('Loading sessions...')).toBeVisible();
  await page.clock.runFor(200);
  await expect(page.getByText('No active sessions')).toBeVisible();

  await page.clock.runFor(10_000);
  await expectSent(connection, 'list_sessions', 2);
  await expect(page.getByText('Loading sessions...')).toBeVisible();
  await deliver(page, connection, { type: 'sessions_list', sessions: [{ id: 'a', shell: 'bash', status: 'running', started_at: NOW, idle_ms: 0 }] }, { paused: true });
  await expect(page.getByRole('button', { name: /^bash / })).toBeVisible();
  await page.clock.runFor(10_000);
  await expectSent(connection, 'list_sessions', 3);
});

test('without a connection shows the error, sends nothing, and recovers when connected', async ({ page }) => {
  await page.clock.install({ time: NOW });
  await openScreen(page, host, 'fleet', { connectLater: true });
  await expect(page.getByRole('alert')).toHaveText('No connection to Host');
  await expect(page.getByText('No active sessions')).toHaveCount(0);

  const arriving = host.nextConnection();
  await page.evaluate(() => window.connectNow());
  const connection = await arriving;
  await expectSent(connection, 'list_sessions', 1);
  connection.send({ type: 'sessions_list', sessions: [{ id: 'a', shell: 'bash', status: 'idle', started_at: NOW, idle_ms: 0 }] });
  await expect(page.getByRole('button', { name: /^bash / })).toBeVisible();
  await expect(page.getByRole('alert')).toHaveCount(0);
});

test('the new-session dialog refuses a blank directory and sends the typed one untrimmed', async ({ page }) => {
  const connection = (await openScreen(page, host, 'fleet'))!;
  await expectSent(connection, 'list_sessions', 1);
  connection.send({ type: 'sessions_list', sessions: [{ id: 'a', shell: 'bash', status: 'idle' }] });
  await page.getByRole('button', { name: 'New session' }).first().click();
  const dialog = page.getByRole('dialog');
  await expect(dialog).toBeVisible();
  await expect(dialog.getByLabel('CLI:')).toHaveValue('kimi');

  await dialog.getByLabel('Directory:').fill('   ');
  await dialog.getByRole('button', { name: 'New session' }).click();
  await expect(page.getByText('Enter project directory')).toBeVisible();
  await expect(dialog).toBeVisible();

  await dialog.getByLabel('Directory:').fill('  /srv/app ');
  await dialog.getByLabel('CLI:').fill('aider');
  await dialog.getByRole('button', { name: 'New session' }).click();
  const spawn = await connection.next('spawn');
  expect(spawn).toEqual({ type: 'spawn', cwd: '  /srv/app ', agent: 'aider', cols: 120, rows: 40, comfortCols: 120 });
  // The dialog waits for the host: a refusal shows inside it with the host's words, and a second
  // press while the answer is pending sends nothing.
  await dialog.getByRole('button', { name: 'New session' }).click();
  connection.send({ type: 'error', code: 'UNKNOWN_AGENT', message: 'unknown agent: aider' });
  await expect(dialog.getByRole('alert')).toHaveText('unknown agent: aider');
  await dialog.getByLabel('CLI:').fill('shell');
  await dialog.getByRole('button', { name: 'New session' }).click();
  await expect.poll(() => sent(connection, 'spawn').length).toBe(2);
  connection.send({ type: 'sessions_list', sessions: [{ id: 'a', shell: 'bash', status: 'idle' }, { id: 'b', shell: 'bash', status: 'running' }] });
  await expect(dialog).toHaveCount(0);

  // The CLI keeps its value, the directory starts empty again; the backdrop closes the dialog.
  await page.getByRole('button', { name: 'New session' }).first().click();
  await expect(dialog.getByLabel('CLI:')).toHaveValue('shell');
  await expect(dialog.getByLabel('Directory:')).toHaveValue('');
  await expect(dialog.getByRole('alert')).toHaveCount(0);
  await page.locator('.q-modal-backdrop').click({ position: { x: 5, y: 5 } });
  await expect(dialog).toHaveCount(0);
  expect(sent(connection, 'spawn')).toHaveLength(2);
});

test('closing a session asks first, waits for the host, and shows a refusal in its words', async ({ page }) => {
  await installPausedClock(page, NOW);
  const connection = (await openScreen(page, host, 'fleet'))!;
  await expectSent(connection, 'list_sessions', 1);
  const both = [
    { id: 'a', shell: 'bash', status: 'running' },
    { id: 'b', agent: 'aider', shell: 'zsh', status: 'idle', cwd: '/srv/app' },
  ];
  await deliver(page, connection, { type: 'sessions_list', sessions: both }, { paused: true });
  const closeB = page.getByRole('button', { name: 'Close session aider \u2022 zsh' });
  const dialog = page.getByRole('dialog', { name: 'Close this session?' });
  const confirm = dialog.getByRole('button', { name: 'Close session' });

  // Cancelling sends nothing.
  await closeB.click();
  await expect(dialog).toContainText('/srv/app');
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await expect(dialog).toHaveCount(0);
  expect(sent(connection, 'close_session')).toEqual([]);

  // Confirmed, it waits for the host; a second press meanwhile sends nothing more, and a list
  // still holding the session (an earlier poll's answer) does not end the wait.
  await closeB.click();
  await confirm.click();
  await expectSent(connection, 'close_session', 1);
  expect(sent(connection, 'close_session')[0]).toEqual({ type: 'close_session', session_id: 'b' });
  await expect(confirm).toHaveText('Closing...');
  await confirm.click();
  await deliver(page, connection, { type: 'sessions_list', sessions: both }, { paused: true });
  await deliver(page, connection, { type: 'error', code: 'SESSION_NOT_FOUND', message: 'close_session: no session b', session_id: 'b' }, { paused: true });
  await expect(dialog.getByRole('alert')).toHaveText('close_session: no session b');
  expect(sent(connection, 'close_session')).toHaveLength(1);

  // Again, with no answer in time: it says so, and the dialog survives the poll's loading view.
  await confirm.click();
  await expectSent(connection, 'close_session', 2);
  await page.clock.runFor(10_000);
  await expect(dialog.getByRole('alert')).toHaveText('The host did not answer; the session may still be running.');

  // Once a list comes without the session, the dialog closes and the row is gone.
  await confirm.click();
  await expectSent(connection, 'close_session', 3);
  await deliver(page, connection, { type: 'sessions_list', sessions: [both[0]] }, { paused: true });
  await expect(dialog).toHaveCount(0);
  await expect(page.getByTestId('fleet-card')).toHaveCount(1);
  await expect(page.getByTestId('fleet-card')).toContainText('bash');
});

test('a host that never answers leaves the loading view with its way back', async ({ page }) => {
  const connection = (await openScreen(page, host, 'fleet', { mountConnected: true }))!;
  await expectSent(connection, 'list_sessions', 1);
  await expect(page.getByText('Loading sessions...')).toBeVisible();
  await page.getByRole('button', { name: 'Back' }).click();
  expect(await page.evaluate(() => window.consoleEvents)).toEqual([{ event: 'back' }]);
});

test('a list of 10,000 sessions renders in chunks and grows as it scrolls', async ({ page }) => {
  // The clock stands still: the next poll (10 s) would put the loading view up mid-test on a
  // busy machine, and nothing here answers it.
  await installPausedClock(page, NOW);
  const connection = (await openScreen(page, host, 'fleet'))!;
  await expectSent(connection, 'list_sessions', 1);
  const sessions = Array.from({ length: 10_000 }, (_, n) => ({ id: `s${n}`, agent: 'kimi', shell: `sh${n}`, status: 'running', started_at: 0, idle_ms: n }));
  await deliver(page, connection, { type: 'sessions_list', sessions }, { paused: true });
  const cards = page.getByRole('button', { name: /^kimi \u2022/ });
  await expect(cards).toHaveCount(100);
  await cards.last().scrollIntoViewIfNeeded();
  await page.locator('.list-more').scrollIntoViewIfNeeded();
  // Each step lets the page draw a frame (its effects wait for one) without reaching the poll.
  await expect
    .poll(async () => {
      await page.clock.runFor(50);
      return cards.count();
    })
    .toBeGreaterThanOrEqual(200);
  expect(await cards.count()).toBeLessThan(1_000);
  await expect(page.getByText('kimi \u2022 sh199', { exact: true })).toBeAttached();
});

for (const [locale, title, empty] of [
  ['pt-BR', 'Fleet Command', 'Nenhuma sessao ativa'],
  ['zh-CN', '舰队指挥', '没有活动会话'],
] as const) {
  test.describe(`in ${locale}`, () => {
    test.use({ locale });
    test('reads in the locale', async ({ page }) => {
      await page.clock.install({ time: NOW });
      const connection = (await openScreen(page, host, 'fleet'))!;
      await expectSent(connection, 'list_sessions', 1);
      await deliver(page, connection, { type: 'sessions_list', sessions: [] });
      await page.clock.fastForward(5_100);
      await expect(page.getByRole('heading', { name: title })).toBeVisible();
      await expect(page.getByText(empty)).toBeVisible();
    });
  });
}
