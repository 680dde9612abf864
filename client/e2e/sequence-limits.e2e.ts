// Output that asks the terminal to repeat a step two billion times (repeat the last character,
// scroll, insert or delete lines, tab) against the reference host and its real shell: the page
// keeps working, the prompt comes back, and after a reload - which replays the host's history
// with the same sequence in it - it comes back again and typed keys still reach the shell.
import { expect, test } from '@playwright/test';
import { pairAndWaitForPrompt, startReferenceHost, terminalText, waitForPrompt, type ReferenceHost } from './support/reference-host';

let host: ReferenceHost;

test.afterEach(async () => {
  await host?.stop();
});

// Typed as keys into bash's printf: "\e" is the escape character, 2147483647 the largest count.
const SEQUENCES = [
  ['REP', 'A\\e[2147483647b'],
  ['SU', '\\e[2147483647S'],
  ['SD', '\\e[2147483647T'],
  ['IL', '\\e[2147483647L'],
  ['DL', '\\e[2147483647M'],
  ['CHT', '\\e[2147483647I'],
  ['CBT', '\\e[2147483647Z'],
];

test('the largest repeat counts leave the page working, before and after the host replays them', async ({ page }) => {
  // Each uncapped sequence holds the page for half a minute to several minutes.
  test.setTimeout(180_000);
  host = await startReferenceHost();
  await page.setViewportSize({ width: 1024, height: 700 });
  await pairAndWaitForPrompt(page, host);
  for (const [name, sequence] of SEQUENCES) {
    await test.step(name, async () => {
      await page.locator('.xterm-screen').click();
      await page.keyboard.type(`printf '${sequence}\\n'`);
      await page.keyboard.press('Enter');
      await waitForPrompt(page);

      await page.reload();
      await expect(page.getByTestId('terminal-view')).toBeVisible({ timeout: 20_000 });
      await waitForPrompt(page);
      await page.locator('.xterm-screen').click();
      await page.keyboard.type(`echo "done $((6 * 7)) ${name}"`);
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await terminalText(page)).map((row) => row.trimEnd()), { timeout: 20_000 }).toContain(`done 42 ${name}`);
      await waitForPrompt(page);
    });
  }
  await page.screenshot({ path: 'test-results/sequence-limits/after-replays.png' });
});
