import { test, expect, type Page } from '@playwright/test';
import type { ScriptedHost } from './support/scripted-host';
import { expectSent, installPausedClock, openScreen, sent, startHarnessHost } from './console-harness/setup';

let host: ScriptedHost;
test.beforeAll(async () => {
  host = await startHarnessHost();
});
test.afterAll(async () => {
  await host.close();
});
test.use({ locale: 'en-US' });

const SECRET = 'sk-or-v1-TOPSECRET-0123456789';

function card(page: Page, provider: string) {
  return page.locator('.provider-card', { has: page.getByText(provider, { exact: true }) });
}

test('save, apply with exactly the four fields, and remove; the key reaches nothing else', async ({ page }, info) => {
  const logs: string[] = [];
  page.on('console', (message) => logs.push(message.text()));
  await installPausedClock(page);
  const connection = (await openScreen(page, host, 'keys', { mountConnected: true }))!;
  // Lets the screen's opening read of the vault run.
  await page.clock.runFor(50);
  await expect(page.getByText('Vault unavailable on web')).toBeVisible();
  await expect(page.getByText('No connection to Host')).toHaveCount(0);

  const openrouter = card(page, 'OpenRouter');
  const field = openrouter.getByLabel('OpenRouter API key');
  await expect(field).toHaveAttribute('type', 'password');
  await expect(field).toHaveAttribute('autocomplete', 'off');
  await expect(field).toHaveAttribute('spellcheck', 'false');
  const save = openrouter.getByRole('button', { name: 'Save OpenRouter' });
  await expect(save).toHaveAttribute('aria-disabled', 'true');
  await field.fill(SECRET);
  await expect(save).not.toHaveAttribute('aria-disabled', 'true');
  await save.click();
  await expect(openrouter.getByText('Saved in vault')).toBeVisible();
  expect(await page.evaluate(() => window.harnessVault.get('api-key-openrouter'))).toBe(SECRET);

  await openrouter.getByRole('radio', { name: 'Claude Code' }).click();
  await expect(openrouter.getByRole('radio', { name: 'Claude Code' })).toHaveAttribute('aria-checked', 'true');
  const apply = openrouter.getByRole('button', { name: 'Apply to CLI OpenRouter' });
  await apply.click();
  await expect(apply).toHaveText('...');
  await expect(apply).toHaveAttribute('aria-disabled', 'true');
  const message = await connection.next('apply_provider');
  expect(message).toEqual({ type: 'apply_provider', cli: 'claude', provider: 'openrouter', apiKey: SECRET });
  await page.clock.runFor(1_400);
  await expect(openrouter.getByText('Applied')).toHaveCount(0);
  await page.clock.runFor(200);
  await expect(openrouter.getByText('Applied')).toBeVisible();
  await expect(apply).toHaveText('Apply to CLI');
  await page.screenshot({ path: info.outputPath('keys.png') });

  // Only `apply_provider` ever carried the key.
  const carriers = connection.received.filter((sentMessage) => JSON.stringify(sentMessage).includes(SECRET));
  expect(carriers.map((carrier) => carrier.type)).toEqual(['apply_provider']);
  const exposed = await page.evaluate(() => window.exposedTexts());
  expect(exposed.filter((text) => text.includes(SECRET))).toEqual([]);
  expect(logs.filter((line) => line.includes(SECRET) || line.includes('TOPSECRET'))).toEqual([]);
  expect(await page.locator('body').innerText()).not.toContain('TOPSECRET');

  // Removing keeps the CLI choice; the entry is empty and unsaved again.
  await openrouter.getByRole('button', { name: 'Remove OpenRouter' }).click();
  await expect(field).toHaveValue('');
  await expect(openrouter.getByText('Saved in vault')).toHaveCount(0);
  expect(await page.evaluate(() => window.harnessVault.get('api-key-openrouter'))).toBeNull();
  await field.fill('sk-second');
  await save.click();
  await expect(openrouter.getByRole('radio', { name: 'Claude Code' })).toHaveAttribute('aria-checked', 'true');
});

test('a key already in the vault loads as saved; editing it hides Remove and Apply', async ({ page }) => {
  await openScreen(page, host, 'keys', { mountConnected: true });
  await page.evaluate(() => window.harnessVault.set('api-key-anthropic', 'sk-ant-stored'));
  await page.evaluate(() => window.remount());

  const anthropic = card(page, 'Anthropic');
  await expect(anthropic.getByText('Saved in vault')).toBeVisible();
  await expect(anthropic.getByLabel('Anthropic API key')).toHaveValue('sk-ant-stored');
  await expect(anthropic.getByRole('button', { name: 'Remove Anthropic' })).toBeVisible();
  await expect(anthropic.getByRole('radio', { name: 'Kimi Code' })).toHaveAttribute('aria-checked', 'true');
  await expect(card(page, 'DeepSeek').getByText('Saved in vault')).toHaveCount(0);

  await anthropic.getByLabel('Anthropic API key').fill('sk-ant-edited');
  await expect(anthropic.getByText('Saved in vault')).toHaveCount(0);
  await expect(anthropic.getByRole('button', { name: 'Remove Anthropic' })).toHaveCount(0);
  await expect(anthropic.getByRole('button', { name: 'Apply to CLI Anthropic' })).toHaveCount(0);
});

test('without a connection Apply is disabled and the warning shows; saving still works', async ({ page }) => {
  await openScreen(page, host, 'keys', { connectLater: true });
  await expect(page.getByText('No connection to Host')).toBeVisible();
  const google = card(page, 'Google');
  await google.getByLabel('Google API key').fill('AIza-key');
  await google.getByRole('button', { name: 'Save Google' }).click();
  await expect(google.getByText('Saved in vault')).toBeVisible();
  await expect(google.getByRole('button', { name: 'Apply to CLI Google' })).toHaveAttribute('aria-disabled', 'true');
});

test('vault failures show their errors and leave the entry as it was', async ({ page }) => {
  const connection = (await openScreen(page, host, 'keys', { mountConnected: true }))!;
  const deepseek = card(page, 'DeepSeek');
  await deepseek.getByLabel('DeepSeek API key').fill('sk-ds');
  await deepseek.getByRole('button', { name: 'Save DeepSeek' }).click();
  await expect(deepseek.getByText('Saved in vault')).toBeVisible();

  await page.evaluate(() => {
    window.harnessVault.set = () => Promise.reject(new Error('disk full'));
    window.harnessVault.remove = () => Promise.reject(new Error('locked'));
    window.harnessVault.get = () => Promise.reject(new Error(''));
  });
  await deepseek.getByRole('button', { name: 'Remove DeepSeek' }).click();
  await expect(deepseek.getByText('Error removing key')).toBeVisible();
  await expect(deepseek.getByText('Saved in vault')).toBeVisible();

  // Apply reads the saved key again; a failing read without a message reports the catalog text.
  await deepseek.getByRole('button', { name: 'Apply to CLI DeepSeek' }).click();
  await expect(deepseek.getByText('Error applying to CLI')).toBeVisible();
  expect(sent(connection, 'apply_provider')).toHaveLength(0);

  await deepseek.getByLabel('DeepSeek API key').fill('sk-ds-2');
  await deepseek.getByRole('button', { name: 'Save DeepSeek' }).click();
  await expect(deepseek.getByText('Error saving key')).toBeVisible();
  await expect(deepseek.getByText('Saved in vault')).toHaveCount(0);
  await expectSent(connection, 'apply_provider', 0);
});

test('a key edited while it is being written stays unsaved', async ({ page }) => {
  await openScreen(page, host, 'keys', { mountConnected: true });
  await page.evaluate(() => {
    const vault = window.harnessVault;
    const write = vault.set.bind(vault);
    const held = window as unknown as { releaseWrite?: () => void };
    vault.set = (key, value) =>
      new Promise<void>((resolve) => {
        held.releaseWrite = () => void write(key, value).then(resolve);
      });
  });
  const google = card(page, 'Google');
  await google.getByLabel('Google API key').fill('AIza-first');
  await google.getByRole('button', { name: 'Save Google' }).click();
  await expect(google.getByRole('button', { name: 'Save Google' })).toHaveText('...');
  await google.getByLabel('Google API key').fill('AIza-second');
  await page.evaluate(() => (window as unknown as { releaseWrite: () => void }).releaseWrite());
  await expect(google.getByRole('button', { name: 'Save Google' })).toHaveText('Save');
  await expect(google.getByText('Saved in vault')).toHaveCount(0);
  await expect(google.getByRole('button', { name: 'Remove Google' })).toHaveCount(0);
});

test('reads in Chinese', async ({ browser }) => {
  const context = await browser.newContext({ locale: 'zh-CN' });
  const page = await context.newPage();
  await openScreen(page, host, 'keys', { connectLater: true });
  await expect(page.getByRole('heading', { name: '密钥与提供商' })).toBeVisible();
  await expect(page.getByText('未连接到主机')).toBeVisible();
  await context.close();
});
