import { test, expect } from '@playwright/test';
import { startScriptedHost, type ScriptedHost } from './support/scripted-host';

let host: ScriptedHost;
test.beforeAll(async () => {
  host = await startScriptedHost();
});
test.afterAll(async () => {
  await host.close();
});

test('the client shell page renders the client into #root', async ({ page }) => {
  await page.goto(`${host.origin}/app/`);
  await expect(page).toHaveTitle('QU0RVEX Terminal');
  await expect(page.locator('#root')).not.toBeEmpty();
});
