import { test, expect, type Page } from '@playwright/test';
import type { HostConnection, ScriptedHost } from './support/scripted-host';
import { openScreen, startHarnessHost } from './console-harness/setup';

let host: ScriptedHost;
test.beforeAll(async () => {
  host = await startHarnessHost();
});
test.afterAll(async () => {
  await host.close();
});
test.use({ locale: 'en-US' });

const CARD = {
  type: 'viral_card',
  agent_name: 'claude',
  duration_seconds: 3725,
  exit_code: 0,
  cwd: '/home/u/quorvex',
  files_modified: 4,
  tests_passed: 12,
  tests_failed: 1,
};

// The card shows the emoji marks where the page can draw colour emoji, and plain check and cross
// glyphs where it cannot (as on this machine without an emoji font); the shared text always has
// the emoji.
function marks(text: string): RegExp {
  const plain = text.replace(/\u2705/g, '\u2713').replace(/\u274C/g, '\u2717');
  const escape = (value: string) => value.replace(/[|]/g, '\\|');
  return new RegExp(`^(${escape(text)}|${escape(plain)})$`);
}

const FULL_TEXT =
  '\u{1F9E0} Achievement unlocked!\n\n' +
  'Agent: claude\n' +
  'Duration: 1h 2m 5s\n' +
  'Exit code: \u2705 Sucesso\n' +
  '\u{1F4C1} quorvex\n' +
  'Files modified: 4\n' +
  'Tests: 12 passed, 1 failed\n\n' +
  '#QU0RVEX #TerminalRemote';

async function showCard(page: Page, fields: Record<string, unknown> = {}): Promise<HostConnection> {
  const connection = (await openScreen(page, host, 'share', { mountConnected: true }))!;
  connection.send({ ...CARD, ...fields });
  await expect(page.getByRole('dialog')).toBeVisible();
  return connection;
}

const stat = (page: Page, label: string) => page.getByLabel(label, { exact: true }).locator('.q-text').first();

test('a viral_card opens the card; Share copies the text and confirms with a visible toast', async ({ page, context }, info) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await showCard(page);
  const dialog = page.getByRole('dialog');
  await expect(dialog).toContainText('Achievement unlocked!');
  await expect(stat(page, 'Duration')).toHaveText('1h 2m 5s');
  await expect(stat(page, 'Exit code')).toHaveText(marks('\u2705'));
  // The agent's icon is named, and drawn as text where emoji would be empty boxes.
  await expect(page.getByRole('img', { name: 'Agent claude' })).toHaveText(/^(\u{1F9E0}|CL)$/u);
  await expect(stat(page, 'Files modified')).toHaveText('4');
  await expect(stat(page, 'Tests')).toHaveText(marks('12\u2705 | 1\u274C'));
  await expect(dialog).toContainText(/(\u{1F4C1} )?Projeto/u);
  await expect(dialog).toContainText('/home/u/quorvex');
  await page.screenshot({ path: info.outputPath('share-card.png') });

  await dialog.getByRole('button', { name: 'Share' }).click();
  await expect(page.getByRole('status')).toHaveText('Card copied!');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(FULL_TEXT);
  await page.screenshot({ path: info.outputPath('share-card-copied.png') });
});

test('the share sheet gets title and text; a refused sheet falls back to copying', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.addInitScript(() => {
    const calls: unknown[] = [];
    (window as unknown as { shareCalls: unknown[] }).shareCalls = calls;
    Object.defineProperty(navigator, 'share', {
      configurable: true,
      value: (data: unknown) => {
        calls.push(data);
        return calls.length === 1 ? Promise.resolve() : Promise.reject(new DOMException('cancelled', 'AbortError'));
      },
    });
  });
  await showCard(page, { exit_code: 2, files_modified: undefined, tests_passed: undefined, tests_failed: 3, cwd: '/home/u/app/' });
  const dialog = page.getByRole('dialog');
  await expect(stat(page, 'Exit code')).toHaveText(marks('\u274C'));
  await expect(stat(page, 'Tests')).toHaveText(marks('0\u2705 | 3\u274C'));
  await expect(page.getByLabel('Files modified', { exact: true })).toHaveCount(0);

  await dialog.getByRole('button', { name: 'Share' }).click();
  const expected =
    '\u{1F9E0} Achievement unlocked!\n\nAgent: claude\nDuration: 1h 2m 5s\nExit code: \u274C Exit 2\n' +
    '\u{1F4C1} /home/u/app/\nTests: 0 passed, 3 failed\n\n#QU0RVEX #TerminalRemote';
  await expect.poll(() => page.evaluate(() => (window as unknown as { shareCalls: unknown[] }).shareCalls)).toEqual([
    { title: 'Achievement unlocked!', text: expected },
  ]);
  await expect(page.getByRole('status')).toHaveCount(0);

  await dialog.getByRole('button', { name: 'Share' }).click();
  await expect(page.getByRole('status')).toHaveText('Card copied!');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(expected);
});

test('a refused clipboard is logged and nothing else happens', async ({ page }) => {
  await page.addInitScript(() => {
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: () => Promise.reject(new Error('denied')) },
    });
  });
  const errors: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await showCard(page, { tests_passed: 5, tests_failed: 0 });
  await expect(stat(page, 'Tests')).toHaveText(marks('5\u2705'));
  await page.getByRole('dialog').getByRole('button', { name: 'Share' }).click();
  await expect.poll(() => errors.some((line) => line.startsWith('[ViralCardScreen] Copy failed:'))).toBe(true);
  await expect(page.getByRole('status')).toHaveCount(0);
  await expect(page.getByRole('dialog')).toBeVisible();
});

test('the close button, Back, the backdrop and Escape each close the card', async ({ page }) => {
  const connection = await showCard(page);
  const closes = () => page.evaluate(() => window.consoleEvents.filter((entry) => entry.event === 'close').length);
  const reopen = async () => {
    connection.send(CARD);
    await expect(page.getByRole('dialog')).toBeVisible();
  };
  await page.getByRole('button', { name: 'Close' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await reopen();
  await page.getByRole('dialog').getByRole('button', { name: 'Back' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await reopen();
  await page.locator('.q-modal-backdrop').click({ position: { x: 5, y: 5 } });
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await reopen();
  await page.keyboard.press('Escape');
  await expect(page.getByRole('dialog')).toHaveCount(0);
  expect(await closes()).toBe(4);
});

test('reads in Portuguese and Chinese', async ({ browser }) => {
  for (const [locale, title, share, exit] of [
    ['pt-BR', 'Conquista desbloqueada!', 'Compartilhar', 'Codigo de saida'],
    ['zh-CN', '成就解锁！', '分享', '退出码'],
  ] as const) {
    const context = await browser.newContext({ locale });
    const page = await context.newPage();
    await showCard(page);
    const dialog = page.getByRole('dialog');
    await expect(dialog).toContainText(title);
    await expect(dialog.getByRole('button', { name: share })).toBeVisible();
    await expect(dialog).toContainText(exit);
    await expect(dialog).not.toContainText('Exit code');
    // A fixed label in every language.
    await expect(dialog).toContainText('Projeto');
    await context.close();
  }
});
