import { test, expect, type Page } from '@playwright/test';
import type { ScriptedHost } from './support/scripted-host';
import { deliver, expectSent, installPausedClock, openScreen, sent, startHarnessHost } from './console-harness/setup';

let host: ScriptedHost;
test.beforeAll(async () => {
  host = await startHarnessHost();
});
test.afterAll(async () => {
  await host.close();
});
test.use({ locale: 'en-US' });

const WORKSPACES = [
  {
    id: 'w1',
    nome: 'Quorvex',
    cor: '#ff00aa',
    status: 'ativo',
    prioridade: 'caixa',
    cli: 'claude',
    cwd: '/home/u/quorvex',
    parceiro: 'Ana',
    proximo_passo: 'ship the console',
    extra: { kept: true },
  },
  { id: 'w2', nome: 'Blog', status: 'pausado', prioridade: 'alta', cwd: '/srv/blog' },
  { id: 'w3', nome: 'Infra', status: 'manutencao', prioridade: 'media', cwd: '/srv/infra' },
  { id: 'w4', nome: 'Notes', status: 'arquivado', prioridade: 'baixa', cwd: '/srv/notes' },
  { id: 'w5', nome: 'Bare', cwd: '/tmp/bare' },
  'junk',
];

async function badgeColours(page: Page, name: string): Promise<string[]> {
  return page
    .locator('.workspace-card', { hasText: name })
    .locator('.console-badge')
    .evaluateAll((badges) => badges.map((badge) => getComputedStyle(badge).backgroundColor));
}

test('lists workspaces with badges, edge colour and details; a press opens, the edit button edits', async ({ page }, info) => {
  const connection = (await openScreen(page, host, 'workspaces'))!;
  await expectSent(connection, 'workspaces_list', 1);
  connection.send({ type: 'workspaces_list', workspaces: WORKSPACES });

  const cards = page.locator('.workspace-card');
  await expect(cards).toHaveCount(5);
  const first = cards.nth(0);
  await expect(first).toContainText('Quorvex');
  await expect(first).toContainText('Active');
  await expect(first).toContainText('Critical');
  await expect(first).toContainText('CLI: claude');
  await expect(first).toContainText('/home/u/quorvex');
  await expect(first).toContainText('Partner Ana');
  await expect(first).toContainText('Next step ship the console');
  await expect(first).toHaveCSS('border-left-width', '4px');
  await expect(first).toHaveCSS('border-left-color', 'rgb(255, 0, 170)');
  await expect(cards.nth(1)).toHaveCSS('border-left-width', '1px');

  // Status then priority badge of each card, as a colour table.
  const table = [];
  for (const name of ['Quorvex', 'Blog', 'Infra', 'Notes']) table.push([name, ...(await badgeColours(page, name))]);
  expect(table).toEqual([
    ['Quorvex', 'rgb(57, 255, 136)', 'rgb(255, 107, 107)'],
    ['Blog', 'rgb(210, 153, 34)', 'rgb(247, 129, 102)'],
    ['Infra', 'rgb(248, 81, 73)', 'rgb(210, 153, 34)'],
    ['Notes', 'rgb(139, 148, 158)', 'rgb(139, 148, 158)'],
  ]);
  // An unknown status shows the catalog's answer for the missing key: the key itself.
  await expect(cards.nth(3)).toContainText('workspace_status_arquivado');
  await expect(cards.nth(3)).toContainText('Low');
  expect(await badgeColours(page, 'Bare')).toEqual([]);
  await page.screenshot({ path: info.outputPath('workspaces.png') });

  await cards.nth(0).getByRole('button', { name: 'Edit Quorvex' }).click();
  await expect(page.getByRole('dialog')).toBeVisible();
  expect(await page.evaluate(() => window.consoleEvents)).toEqual([]);
  await page.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);

  await cards.nth(0).click();
  expect(await page.evaluate(() => window.consoleEvents)).toEqual([{ event: 'open', detail: WORKSPACES[0] }]);
});

test('saving an edit with the partner emptied sends no partner and shows the edit at once', async ({ page }, info) => {
  const connection = (await openScreen(page, host, 'workspaces'))!;
  await expectSent(connection, 'workspaces_list', 1);
  connection.send({ type: 'workspaces_list', workspaces: WORKSPACES });
  const card = page.locator('.workspace-card', { hasText: 'Quorvex' });
  await card.getByRole('button', { name: 'Edit Quorvex' }).click();

  const dialog = page.getByRole('dialog');
  await expect(dialog).toContainText('Edit - Quorvex');
  await expect(dialog.getByRole('radio', { name: 'Active' })).toHaveAttribute('aria-checked', 'true');
  await expect(dialog.getByRole('radio', { name: 'Critical' })).toHaveAttribute('aria-checked', 'true');
  await expect(dialog.getByLabel('Partner')).toHaveValue('Ana');
  await dialog.getByLabel('Partner').fill('');
  await dialog.getByLabel('Next step').fill('write the docs');
  await dialog.getByRole('radio', { name: 'Paused' }).click();
  await dialog.getByRole('radio', { name: 'High' }).click();
  await expect(dialog.getByRole('radio', { name: 'Paused' })).toHaveCSS('background-color', 'rgb(35, 134, 54)');
  await page.screenshot({ path: info.outputPath('workspaces-edit.png') });
  await dialog.getByRole('button', { name: 'Save' }).click();
  await expect(dialog).toHaveCount(0);

  const update = await connection.next('workspaces_update');
  expect(update).toEqual({ type: 'workspaces_update', workspaceId: 'w1', status: 'pausado', proximo_passo: 'write the docs', prioridade: 'alta' });
  await expect(card).toContainText('Paused');
  await expect(card).toContainText('High');
  await expect(card).toContainText('Next step write the docs');
  await expect(card).not.toContainText('Partner');

  // The opened record is the local copy with the form merged in (the partner now empty).
  await card.click();
  const [opened] = await page.evaluate(() => window.consoleEvents);
  expect(opened.detail).toEqual({ ...(WORKSPACES[0] as object), status: 'pausado', parceiro: '', proximo_passo: 'write the docs', prioridade: 'alta' });

  // The host's next list replaces the local edit.
  connection.send({ type: 'workspaces_list', workspaces: [WORKSPACES[0]] });
  await expect(card).toContainText('Partner Ana');
  await expect(page.locator('.workspace-card')).toHaveCount(1);
});

test('a workspace without status or priority edits from ativo and media', async ({ page }) => {
  const connection = (await openScreen(page, host, 'workspaces'))!;
  await expectSent(connection, 'workspaces_list', 1);
  connection.send({ type: 'workspaces_list', workspaces: [WORKSPACES[4]] });
  await page.getByRole('button', { name: 'Edit Bare' }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByRole('radio', { name: 'Active' })).toHaveAttribute('aria-checked', 'true');
  await expect(dialog.getByRole('radio', { name: 'Medium' })).toHaveAttribute('aria-checked', 'true');
  await page.locator('.q-modal-backdrop').click({ position: { x: 5, y: 5 } });
  await expect(dialog).toHaveCount(0);
  expect(sent(connection, 'workspaces_update')).toHaveLength(0);
});

test('without a connection shows the error, and asks once the connection is there', async ({ page }) => {
  await openScreen(page, host, 'workspaces', { connectLater: true });
  await expect(page.getByRole('alert')).toHaveText('No connection to Host');
  const arriving = host.nextConnection();
  await page.evaluate(() => window.connectNow());
  const connection = await arriving;
  await expectSent(connection, 'workspaces_list', 1);
  await expect(page.getByRole('alert')).toHaveCount(0);
  connection.send({ type: 'workspaces_list', workspaces: [WORKSPACES[1]] });
  await expect(page.locator('.workspace-card')).toHaveCount(1);
});

test('an empty list keeps the loading view for 5 seconds, and nothing is asked again', async ({ page }) => {
  await installPausedClock(page);
  const connection = (await openScreen(page, host, 'workspaces', { mountConnected: true }))!;
  await expectSent(connection, 'workspaces_list', 1);
  await deliver(page, connection, { type: 'workspaces_list', workspaces: [] }, { paused: true });
  await page.clock.runFor(4_900);
  await expect(page.getByText('Loading workspaces...')).toBeVisible();
  await page.clock.runFor(200);
  await expect(page.getByText('No workspaces found')).toBeVisible();
  await page.clock.runFor(30_000);
  expect(sent(connection, 'workspaces_list')).toHaveLength(1);
});

test('reads in Chinese', async ({ browser }) => {
  const context = await browser.newContext({ locale: 'zh-CN' });
  const page = await context.newPage();
  const connection = (await openScreen(page, host, 'workspaces'))!;
  await expectSent(connection, 'workspaces_list', 1);
  connection.send({ type: 'workspaces_list', workspaces: [WORKSPACES[1]] });
  await expect(page.getByRole('heading', { name: '工作区' })).toBeVisible();
  await expect(page.locator('.workspace-card')).toContainText('Blog');
  await context.close();
});
