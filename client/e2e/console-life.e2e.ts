import { test, expect, type Page } from '@playwright/test';
import type { ScriptedHost } from './support/scripted-host';
import { deliver, expectSent, installPausedClock, openScreen, startHarnessHost } from './console-harness/setup';

let host: ScriptedHost;
test.beforeAll(async () => {
  host = await startHarnessHost();
});
test.afterAll(async () => {
  await host.close();
});
// The life screen reads in the page's language: English here, Portuguese and Chinese below.
test.use({ locale: 'en-US' });

const LIFE = {
  type: 'life_data',
  projects: [
    { slug: 'quorvex', status: 'em andamento', parceiro: 'Ana', proximo_passo: 'lancar', ambiente: 'prod' },
    { slug: 'blog', status: 'inativo', ambiente: 'dev' },
    { slug: 'loja', status: 'Concluido', ambiente: 'staging' },
    { slug: 'app', status: 'nao iniciado', ambiente: 'dev' },
    { slug: 'site', status: 'pausado', ambiente: 'dev' },
    { slug: 'outro', status: 'bloqueado', ambiente: 'dev' },
  ],
  tasks: [
    { id: 'T1', tarefa: 'Pagar contas', prioridade: 'CAIXA', status: 'pendente', projeto: 'casa', proximo_passo: 'banco' },
    { id: 'T2', tarefa: 'Revisar PR', prioridade: 'alta', status: 'em andamento', projeto: 'quorvex' },
    { id: 'T3', tarefa: 'Ler', prioridade: 'media', status: 'done', projeto: 'pessoal' },
    { id: 'T4', tarefa: 'Dormir', prioridade: 'baixa', status: 'ativo', projeto: 'pessoal' },
  ],
  calendar: [
    { title: 'Dentista', status: 'agendado', date: '2025-05-02', time: '10:00', detail: 'Levar exames' },
    { title: 'Reuniao', status: 'concluido', date: '2025-05-01' },
  ],
  finances: {
    fixed_costs: [
      { label: 'Aluguel', amount: 12.5, due_day: 5 },
      { label: 'Internet', amount: 99.9, due_day: 0 },
      { label: 'Luz', amount: 'muito' },
    ],
    ia_credits: [
      { provider: 'OpenRouter', balance_usd: 12.345 },
      { provider: 'DeepSeek', balance_usd: 0 },
    ],
    vehicle: 'Carro',
    dependents: 1,
  },
};

async function badgeColours(page: Page): Promise<Array<[string, string]>> {
  return page
    .locator('.life-badge')
    .evaluateAll((badges) => badges.map((badge) => [badge.textContent ?? '', getComputedStyle(badge).backgroundColor] as [string, string]));
}

test('shows the four tabs with their colour rules and money formats', async ({ page }, info) => {
  const connection = (await openScreen(page, host, 'life', { mountConnected: true }))!;
  await expect(page.getByText('Loading life data...')).toBeVisible();
  await expectSent(connection, 'life_data_request', 1);
  connection.send(LIFE);

  await expect(page.getByRole('heading', { name: 'Life' })).toBeVisible();
  await expect(page.getByText('Partner: Ana')).toBeVisible();
  await expect(page.getByText('Next: lancar')).toBeVisible();
  expect(await badgeColours(page)).toEqual([
    ['EM ANDAMENTO', 'rgb(57, 255, 136)'],
    ['INATIVO', 'rgb(57, 255, 136)'],
    ['CONCLUIDO', 'rgb(136, 136, 136)'],
    ['NAO INICIADO', 'rgb(255, 153, 68)'],
    ['PAUSADO', 'rgb(102, 102, 102)'],
    ['BLOQUEADO', 'rgb(136, 136, 136)'],
  ]);
  await page.screenshot({ path: info.outputPath('life-projects.png') });

  await page.getByRole('tab', { name: 'Tasks' }).click();
  await expect(page.getByText('Pagar contas')).toBeVisible();
  expect(await badgeColours(page)).toEqual([
    ['CAIXA', 'rgb(255, 68, 68)'],
    ['PENDENTE', 'rgb(255, 153, 68)'],
    ['ALTA', 'rgb(255, 153, 68)'],
    ['EM ANDAMENTO', 'rgb(57, 255, 136)'],
    ['MEDIA', 'rgb(255, 215, 0)'],
    ['DONE', 'rgb(136, 136, 136)'],
    ['BAIXA', 'rgb(136, 136, 136)'],
    ['ATIVO', 'rgb(57, 255, 136)'],
  ]);

  await page.getByRole('tab', { name: 'Calendar' }).click();
  await expect(page.getByText('2025-05-02 10:00')).toBeVisible();
  await expect(page.getByText('Levar exames')).toBeVisible();
  expect(await badgeColours(page)).toEqual([
    ['AGENDADO', 'rgb(57, 255, 136)'],
    ['CONCLUIDO', 'rgb(136, 136, 136)'],
  ]);

  await page.getByRole('tab', { name: 'Finances' }).click();
  await expect(page.getByText('R$12.50/month')).toBeVisible();
  await expect(page.getByText('Day 5')).toBeVisible();
  await expect(page.getByText('R$99.90/month')).toBeVisible();
  await expect(page.getByText('Day 0')).toHaveCount(0);
  await expect(page.getByText('--/month')).toBeVisible();
  await expect(page.getByText('$12.35', { exact: true })).toHaveCSS('color', 'rgb(57, 255, 136)');
  await expect(page.getByText('$0.00', { exact: true })).toHaveCSS('color', 'rgb(255, 68, 68)');
  await expect(page.getByText('Carro \u00B7 1 dependent', { exact: true })).toBeVisible();
  await page.screenshot({ path: info.outputPath('life-finances.png') });
  // Switching tabs asks the host nothing more.
  await expectSent(connection, 'life_data_request', 1);
});

test('a record without lists shows empty tabs; no credits and no dependents read as such', async ({ page }) => {
  const connection = (await openScreen(page, host, 'life', { mountConnected: true }))!;
  await expectSent(connection, 'life_data_request', 1);
  connection.send({ type: 'life_data', projects: 'none', calendar: [], finances: { fixed_costs: [], ia_credits: [], vehicle: 'Moto', dependents: 0 } });
  await expect(page.getByRole('tab', { name: 'Projects' })).toBeVisible();
  await expect(page.locator('.life-card')).toHaveCount(0);
  await page.getByRole('tab', { name: 'Calendar' }).click();
  await expect(page.getByText('No calendar events')).toBeVisible();
  await page.getByRole('tab', { name: 'Finances' }).click();
  await expect(page.getByText('No AI credits')).toBeVisible();
  await expect(page.getByText('Moto \u00B7 0 dependents')).toBeVisible();
});

test('an answer after 2 seconds wins over the 10-second limit; another error code keeps waiting', async ({ page }) => {
  await installPausedClock(page);
  const connection = (await openScreen(page, host, 'life', { mountConnected: true }))!;
  await page.clock.runFor(50);
  await expectSent(connection, 'life_data_request', 1);
  await deliver(page, connection, { type: 'error', code: 'OTHER', message: 'unrelated' }, { paused: true });
  await page.clock.runFor(2_000);
  await expect(page.getByText('Loading life data...')).toBeVisible();
  await deliver(page, connection, { ...LIFE, projects: [LIFE.projects[0]] }, { paused: true });
  await expect(page.getByText('quorvex')).toBeVisible();
  await page.clock.runFor(10_000);
  await expect(page.getByText('Error loading life data')).toHaveCount(0);
  await expect(page.getByText('quorvex')).toBeVisible();
});

test('no answer in 10 seconds shows the error; retry asks again; the host can refuse', async ({ page }, info) => {
  await installPausedClock(page);
  const connection = (await openScreen(page, host, 'life', { mountConnected: true }))!;
  await page.clock.runFor(50);
  await expectSent(connection, 'life_data_request', 1);
  await page.clock.runFor(9_800);
  await expect(page.getByText('Loading life data...')).toBeVisible();
  await page.clock.runFor(300);
  await expect(page.getByText('Error loading life data')).toBeVisible();
  await page.screenshot({ path: info.outputPath('life-error.png') });

  // A late answer to the abandoned request changes nothing.
  await deliver(page, connection, LIFE, { paused: true });
  await expect(page.getByText('Error loading life data')).toBeVisible();

  await page.getByRole('button', { name: 'Try again' }).click();
  await expectSent(connection, 'life_data_request', 2);
  await deliver(page, connection, { type: 'error', code: 'LIFE_DATA_UNAVAILABLE', message: 'Planilha offline' }, { paused: true });
  await expect(page.getByText('Planilha offline')).toBeVisible();

  await page.getByRole('button', { name: 'Try again' }).click();
  await expectSent(connection, 'life_data_request', 3);
  await deliver(page, connection, { type: 'error', code: 'LIFE_DATA_UNAVAILABLE' }, { paused: true });
  await expect(page.getByText('Error loading life data')).toBeVisible();
});

test('without a connection the request is dropped and the wait ends in the error', async ({ page }) => {
  await installPausedClock(page);
  await openScreen(page, host, 'life', { connectLater: true });
  // The first draw waits for frames of the paused clock: move it in small steps until the
  // screen has asked, so the request's 10 s are counted from there.
  const loading = page.getByText('Loading life data...');
  await expect.poll(async () => (await page.clock.runFor(10), loading.count()), { timeout: 20_000 }).toBe(1);
  await page.clock.runFor(9_800);
  await expect(loading).toBeVisible();
  await page.clock.runFor(400);
  await expect(page.getByText('Error loading life data')).toBeVisible();
});

for (const [locale, title, tab, cost, credit, household] of [
  ['pt-BR', 'Vida', 'Financas', 'R$ 2.500,50/mes', 'US$ 12,35', 'Carro \u00B7 1 dependente'],
  ['zh-CN', '生活', '财务', 'R$2,500.50/月', 'US$12.35', 'Carro \u00B7 1 位家属'],
] as const) {
  test.describe(`in ${locale}`, () => {
    test.use({ locale });

    test('the screen, its money and its retry read in the language of the page', async ({ page }) => {
      const connection = (await openScreen(page, host, 'life', { mountConnected: true }))!;
      await expectSent(connection, 'life_data_request', 1);
      connection.send({ ...LIFE, finances: { ...LIFE.finances, fixed_costs: [{ label: 'Aluguel', amount: 2500.5 }] } });
      await expect(page.getByRole('heading', { name: title })).toBeVisible();
      await page.getByRole('tab', { name: tab }).click();
      await expect(page.getByText(cost)).toBeVisible();
      await expect(page.getByText(credit, { exact: true })).toBeVisible();
      await expect(page.getByText(household, { exact: true })).toBeVisible();
    });
  });
}
