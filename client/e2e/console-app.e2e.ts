// The console screens inside the real client: reached from the terminal menu and the pairing
// home, talking to a scripted host through the client's own connection.
import { expect, test, type Page } from '@playwright/test';
import { acceptHandshake, connectionNumber, openClient, type PairingEndpoints, pairingHostPerTest } from './app-fixtures';
import type { ScriptedHost } from './support/scripted-host';

let host: ScriptedHost;
let endpoints: PairingEndpoints;
pairingHostPerTest((started, installed) => {
  host = started;
  endpoints = installed;
});
test.use({ locale: 'en-US' });

const terminalView = (page: Page) => page.getByTestId('terminal-view');

async function pairAndConnect(page: Page) {
  await openClient(page, host, { path: '/app/#pair=CODE-1' });
  const connection = await connectionNumber(host, 1);
  await acceptHandshake(connection, { sessionId: 'aaaaaaaa-0001' });
  await expect(terminalView(page)).toBeVisible();
  return connection;
}

async function menuItem(page: Page, name: string) {
  await page.getByRole('button', { name: 'More actions' }).click();
  await page.getByTestId('terminal-menu').getByRole('menuitem', { name }).click();
}

test('the cockpit from the menu fills its panels from the fleet and pages the timeline', async ({ page }, info) => {
  const connection = await pairAndConnect(page);
  await menuItem(page, 'Cockpit');
  await expect(page.getByRole('heading', { name: 'Cockpit' })).toBeVisible();
  await connection.next('list_sessions');
  connection.send({
    type: 'sessions_list',
    sessions: [
      { id: 'aaaaaaaa-0001', agent: 'kimi', shell: 'bash', status: 'running' },
      { id: 'bbbbbbbb-0002', shell: 'zsh', status: 'idle' },
    ],
  });
  expect(await connection.next('timeline_query')).toEqual({ type: 'timeline_query', session_id: 'aaaaaaaa-0001', limit: 50, offset: 0 });
  connection.send({
    type: 'timeline',
    session_id: 'aaaaaaaa-0001',
    total: 120,
    events: Array.from({ length: 50 }, (_, n) => ({ id: n, timestamp: Date.now(), event_type: n % 2 ? 'input' : 'output', event_data: `{"data":"line ${n}"}` })),
  });
  await expect(page.locator('.timeline-count')).toHaveText('1-50 / 120');
  await expect(page.locator('.cockpit-panel').nth(0)).toContainText('kimi \u2022 bash');
  await expect(page.locator('.cockpit-panel').nth(2)).toContainText('No active session');
  await page.screenshot({ path: info.outputPath('app-cockpit.png') });

  await page.getByRole('button', { name: 'Next page' }).click();
  expect(await connection.next('timeline_query')).toMatchObject({ offset: 50 });
  await page.getByRole('button', { name: 'Back' }).click();
  await expect(terminalView(page)).toBeVisible();
});

test('life from the menu asks the host and returns to the terminal', async ({ page }) => {
  const connection = await pairAndConnect(page);
  await menuItem(page, 'Life');
  await connection.next('life_data_request');
  connection.send({ type: 'life_data', projects: [{ slug: 'quorvex', status: 'ativo', ambiente: 'prod' }], tasks: [] });
  await expect(page.getByText('quorvex')).toBeVisible();
  await page.getByRole('button', { name: 'Back' }).click();
  await expect(terminalView(page)).toBeVisible();
});

test('a viral_card over the terminal opens the share card', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const connection = await pairAndConnect(page);
  connection.send({ type: 'viral_card', agent_name: 'kimi', duration_seconds: 65, exit_code: 0, cwd: '/srv/app', files_modified: 2 });
  const card = page.getByRole('dialog', { name: 'Achievement unlocked!' });
  await expect(card).toBeVisible();
  await card.getByRole('button', { name: 'Share' }).click();
  await expect(page.getByText('Card copied!')).toBeVisible();
  expect(await page.evaluate(() => navigator.clipboard.readText())).toContain('Duration: 1m 5s\n');
  await card.getByRole('button', { name: 'Back' }).click();
  await expect(card).toHaveCount(0);
  await expect(terminalView(page)).toBeVisible();
});

test('fleet, usage and keys from the pairing home show the missing connection', async ({ page }) => {
  // No host code to find: the pairing screen's look-up gives up after 20 s.
  endpoints.currentCode = null;
  await page.clock.install();
  await openClient(page, host);
  await page.clock.runFor(21_000);
  for (const [button, title] of [
    ['Fleet Command', 'Fleet Command'],
    ['Usage', 'Usage'],
    ['Keys & Providers', 'Keys & Providers'],
  ]) {
    await page.getByRole('button', { name: button, exact: true }).click();
    await expect(page.getByRole('heading', { name: title })).toBeVisible();
    await expect(page.getByText('No connection to Host').first()).toBeVisible();
    await page.getByRole('button', { name: 'Back' }).click();
    await expect(page.getByRole('button', { name: button, exact: true })).toBeVisible();
  }
});
