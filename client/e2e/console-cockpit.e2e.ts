import { test, expect, type Page } from '@playwright/test';
import type { HostConnection, ScriptedHost } from './support/scripted-host';
import { deliver, expectSent, openScreen, sent, startHarnessHost } from './console-harness/setup';

let host: ScriptedHost;
test.beforeAll(async () => {
  host = await startHarnessHost();
});
test.afterAll(async () => {
  await host.close();
});
test.use({ locale: 'en-US' });

const SESSIONS = [
  { id: 'aaaaaaaa-1111', agent: 'kimi', shell: 'bash', status: 'running' },
  { id: 'bbbbbbbb-2222', shell: 'zsh', status: 'idle' },
  { id: 'cccccccc-3333', agent: 'claude', shell: 'fish', status: 'agent_active' },
  { id: 'dddddddd-4444', shell: 'sh', status: 'closed' },
  { id: 'eeeeeeee-5555', shell: 'sh', status: 'running' },
];

function events(from: number, count: number, sessionId = 'aaaaaaaa-1111') {
  return Array.from({ length: count }, (_, n) => ({
    id: `${sessionId}-${from + n}`,
    timestamp: Date.UTC(2025, 4, 1, 12, 0, from + n),
    event_type: 'output',
    event_data: JSON.stringify({ data: `event ${from + n}` }),
  }));
}

/** Answers the latest `timeline_query` the way a host holding `total` events would. */
async function answerQuery(page: Page, connection: HostConnection, total: number): Promise<Record<string, unknown>> {
  const query = await connection.next('timeline_query');
  const offset = query.offset as number;
  await deliver(page, connection, {
    type: 'timeline',
    session_id: query.session_id,
    total,
    events: events(offset, Math.min(50, total - offset), query.session_id as string),
  });
  return query;
}

const count = (page: Page) => page.locator('.timeline-count');

test('with no sessions: four empty panels, no chips, the empty timeline and no query', async ({ page }) => {
  const connection = (await openScreen(page, host, 'cockpit', { mountConnected: true }))!;
  await expectSent(connection, 'list_sessions', 1);
  await deliver(page, connection, { type: 'sessions_list', sessions: [] });
  await expect(page.locator('.cockpit-panel')).toHaveCount(4);
  for (const n of [1, 2, 3, 4]) await expect(page.getByText(`Terminal ${n}`, { exact: true })).toBeVisible();
  await expect(page.getByText('No active session')).toHaveCount(4);
  await expect(page.locator('.cockpit-chip')).toHaveCount(0);
  await expect(page.getByText('Select a session to view events')).toBeVisible();
  await expect(count(page)).toHaveCount(0);
  expect(sent(connection, 'timeline_query')).toHaveLength(0);
});

test('the fleet fills the panels; the first chip is selected and its timeline pages through 230 events', async ({ page }, info) => {
  const connection = (await openScreen(page, host, 'cockpit', { mountConnected: true }))!;
  await expectSent(connection, 'list_sessions', 1);
  connection.send({ type: 'sessions_list', sessions: SESSIONS });

  const panels = page.locator('.cockpit-panel');
  await expect(panels.nth(0)).toContainText('kimi \u2022 bash');
  await expect(panels.nth(0)).toContainText('running');
  await expect(panels.nth(1)).toContainText('zsh');
  await expect(panels.nth(1)).toContainText('idle');
  await expect(panels.nth(2)).toContainText('agent active');
  await expect(panels.nth(3)).toContainText('closed');
  const dots = await page.locator('.panel-status-dot').evaluateAll((all) => all.map((dot) => getComputedStyle(dot).backgroundColor));
  expect(dots).toEqual(['rgb(57, 255, 136)', 'rgb(210, 153, 34)', 'rgb(88, 166, 255)', 'rgb(139, 148, 158)']);
  await expect(page.locator('.cockpit-chip')).toHaveText(['aaaaaaaa', 'bbbbbbbb', 'cccccccc', 'dddddddd']);
  await expect(page.locator('.cockpit-chip').first()).toHaveAttribute('aria-pressed', 'true');

  const pages: string[] = [];
  const query = await answerQuery(page, connection, 230);
  expect(query).toEqual({ type: 'timeline_query', session_id: 'aaaaaaaa-1111', limit: 50, offset: 0 });
  await expect(count(page)).toHaveText('1-50 / 230');
  pages.push(await count(page).innerText());
  await expect(page.locator('.timeline-row')).toHaveCount(50);
  await page.screenshot({ path: info.outputPath('cockpit.png') });

  const next = page.getByRole('button', { name: 'Next page' });
  for (let step = 0; step < 4; step += 1) {
    await next.click();
    await answerQuery(page, connection, 230);
    pages.push(await count(page).innerText());
  }
  expect(pages).toEqual(['1-50 / 230', '51-100 / 230', '101-150 / 230', '151-200 / 230', '181-230 / 230']);
  expect(sent(connection, 'timeline_query').map((q) => q.offset)).toEqual([0, 50, 100, 150, 180]);
  await expect(page.locator('.pager-fill')).toHaveAttribute('style', /width: 100%/);
  await expect(page.locator('.timeline-row').first()).toContainText('event 180');

  // The last page is the end: no further query.
  await next.click();
  await page.getByRole('button', { name: 'Previous page' }).click();
  await answerQuery(page, connection, 230);
  await expect(count(page)).toHaveText('131-180 / 230');
  expect(sent(connection, 'timeline_query').map((q) => q.offset)).toEqual([0, 50, 100, 150, 180, 130]);
});

test('a total of exactly 50 shows the count without a pager', async ({ page }) => {
  const connection = (await openScreen(page, host, 'cockpit', { mountConnected: true }))!;
  connection.send({ type: 'sessions_list', sessions: SESSIONS.slice(0, 1) });
  await answerQuery(page, connection, 50);
  await expect(count(page)).toHaveText('1-50 / 50');
  await expect(page.getByRole('button', { name: 'Next page' })).toHaveCount(0);
});

test('timeline rows: time, type colours as a table, and previews', async ({ page }) => {
  const connection = (await openScreen(page, host, 'cockpit', { mountConnected: true }))!;
  connection.send({ type: 'sessions_list', sessions: SESSIONS.slice(0, 1) });
  const query = await connection.next('timeline_query');
  const long = 'x'.repeat(120);
  const rows = [
    ['output', JSON.stringify({ data: long }), 'x'.repeat(80)],
    ['input', JSON.stringify({ message: `m${long}` }), `m${long}`],
    ['spawn', JSON.stringify({ pid: 7 }), '{"pid":7}'],
    ['agent_completed', `not json ${long}`, `not json ${long}`.slice(0, 80)],
    ['fallback_status', '42', '42'],
    ['resize', 'null', 'null'],
  ];
  await deliver(page, connection, {
    type: 'timeline',
    session_id: query.session_id,
    total: rows.length,
    events: rows.map(([type, data], n) => ({ timestamp: '2025-05-01T12:00:00Z', event_type: type, event_data: data, id: n })),
  });
  const seen = await page.locator('.timeline-row').evaluateAll((all) =>
    all.map((row) => {
      const [time, type, preview] = Array.from(row.children) as HTMLElement[];
      return [time.textContent, type.textContent, getComputedStyle(type).color, preview.textContent];
    }),
  );
  const expectedTime = await page.evaluate(() =>
    new Intl.DateTimeFormat('pt-BR', { hour: '2-digit', minute: '2-digit', second: '2-digit' }).format(new Date('2025-05-01T12:00:00Z')),
  );
  expect(seen).toEqual([
    [expectedTime, 'output', 'rgb(57, 255, 136)', rows[0][2]],
    [expectedTime, 'input', 'rgb(88, 166, 255)', rows[1][2]],
    [expectedTime, 'spawn', 'rgb(210, 153, 34)', rows[2][2]],
    [expectedTime, 'agent_completed', 'rgb(247, 129, 102)', rows[3][2]],
    [expectedTime, 'fallback_status', 'rgb(218, 54, 51)', rows[4][2]],
    [expectedTime, 'resize', 'rgb(139, 148, 158)', rows[5][2]],
  ]);
});

test('another chip selects its session from the first page; a late reply for the old one is ignored', async ({ page }) => {
  const connection = (await openScreen(page, host, 'cockpit', { mountConnected: true }))!;
  connection.send({ type: 'sessions_list', sessions: SESSIONS });
  await answerQuery(page, connection, 230);
  await page.getByRole('button', { name: 'Next page' }).click();
  await connection.next('timeline_query');

  await page.locator('.cockpit-chip', { hasText: 'cccccccc' }).click();
  const query = await connection.next('timeline_query');
  expect(query).toEqual({ type: 'timeline_query', session_id: 'cccccccc-3333', limit: 50, offset: 0 });
  await expect(page.getByText('Select a session to view events')).toBeVisible();
  await deliver(page, connection, { type: 'timeline', session_id: 'aaaaaaaa-1111', total: 230, events: events(50, 50) });
  await expect(count(page)).toHaveCount(0);
  await deliver(page, connection, { type: 'timeline', session_id: 'cccccccc-3333', total: 3, events: events(0, 3, 'cccccccc-3333') });
  await expect(count(page)).toHaveText('1-3 / 3');
  await expect(page.locator('.cockpit-chip', { hasText: 'cccccccc' })).toHaveAttribute('aria-pressed', 'true');

  // Pressing a panel's header makes it the active one.
  const panels = page.locator('.cockpit-panel');
  await expect(panels.nth(0)).toHaveCSS('border-top-color', 'rgb(88, 166, 255)');
  await panels.nth(2).getByRole('button').first().click();
  await expect(panels.nth(2)).toHaveCSS('border-top-color', 'rgb(88, 166, 255)');
  await expect(panels.nth(2)).toHaveCSS('border-top-width', '2px');
  await expect(panels.nth(0)).toHaveCSS('border-top-width', '1px');
});

test('asks for the fleet every 10 seconds and sends no query without a connection', async ({ page }) => {
  await page.clock.install({ time: Date.UTC(2025, 4, 1) });
  const connection = (await openScreen(page, host, 'cockpit', { mountConnected: true }))!;
  await expectSent(connection, 'list_sessions', 1);
  await page.clock.fastForward(10_000);
  await expectSent(connection, 'list_sessions', 2);
  await page.evaluate(() => window.disconnectNow());
  connection.send({ type: 'sessions_list', sessions: SESSIONS });
  await page.clock.fastForward(10_000);
  expect(sent(connection, 'timeline_query')).toHaveLength(0);
});

test('10,000 events in one reply render in chunks', async ({ page }) => {
  const connection = (await openScreen(page, host, 'cockpit', { mountConnected: true }))!;
  connection.send({ type: 'sessions_list', sessions: SESSIONS.slice(0, 1) });
  const query = await connection.next('timeline_query');
  await deliver(page, connection, { type: 'timeline', session_id: query.session_id, total: 10_000, events: events(0, 10_000) });
  await expect(count(page)).toHaveText('1-50 / 10000');
  await expect(page.locator('.timeline-row')).toHaveCount(100);
});

for (const [locale, title, panel, empty, timeline, idle] of [
  ['pt-BR', 'Cockpit', 'Terminal 2', 'Sem sessao ativa', 'Selecione uma sessao para ver eventos', 'ocioso'],
  ['zh-CN', '驾驶舱', '终端 2', '无活动会话', '选择一个会话以查看事件', '空闲'],
] as const) {
  test.describe(`in ${locale}`, () => {
    test.use({ locale });
    test('reads in the locale, panel status words included', async ({ page }) => {
      const connection = (await openScreen(page, host, 'cockpit', { mountConnected: true }))!;
      await deliver(page, connection, { type: 'sessions_list', sessions: SESSIONS.slice(1, 2) });
      await expect(page.getByRole('heading', { name: title })).toBeVisible();
      await expect(page.getByText(panel, { exact: true })).toBeVisible();
      await expect(page.getByText(empty)).toHaveCount(3);
      await expect(page.locator('.cockpit-panel').first()).toContainText(idle);
      await connection.next('timeline_query');
      await expect(page.getByText(timeline)).toBeVisible();
    });
  });
}
