// The first keys after pairing, against the reference host: whatever the moment the user starts
// typing (the terminal still loading, or shown but its input not yet holding the keyboard), every
// key reaches the shell once and in order. Real key events only.
import { expect, test, type Page, type Route } from '@playwright/test';
import { startReferenceHost, terminalText, type ReferenceHost } from './support/reference-host';

let host: ReferenceHost;

test.beforeEach(async () => {
  host = await startReferenceHost();
});

test.afterEach(async () => {
  await host.stop();
});

// Capitals, spaces, quotes and shell syntax: the shell computes the number, so "First-42 a b"
// can only come from the shell running the whole line.
const COMMAND = `echo "First-$((40+2))" 'a b'`;

async function commandRan(page: Page): Promise<void> {
  await expect
    .poll(async () => (await terminalText(page)).map((row) => row.trim()), { timeout: 15_000 })
    .toContain('First-42 a b');
  const rows = (await terminalText(page)).map((row) => row.trimEnd());
  // The line the shell read is the one typed: nothing lost, doubled or out of order. (Keys that
  // arrive before the shell reads its terminal are echoed once by the terminal itself, ahead of
  // the prompt, as in any terminal.)
  expect(rows.filter((row) => row.endsWith(`$ ${COMMAND}`))).toHaveLength(1);
  expect(rows.join('\n')).not.toContain('command not found');
}

test('keys typed while the terminal is still loading reach the shell in order', async ({ page }) => {
  await page.setViewportSize({ width: 1024, height: 700 });
  // The terminal component's chunk is held back until the keys are typed: the view shows, but
  // has no input element to take them yet.
  const held: Route[] = [];
  let hold = true;
  await page.route(/\/assets\/xterm-[^/]*\.js$/, (route) => (hold ? held.push(route) : route.continue()));
  await page.goto(host.pairingLink);
  await page.getByTestId('terminal-view').waitFor();
  await expect.poll(() => held.length).toBeGreaterThan(0);
  expect(await page.locator('.xterm-helper-textarea').count()).toBe(0);

  await page.keyboard.type(COMMAND);
  await page.keyboard.press('Enter');
  hold = false;
  for (const route of held) await route.continue();

  await commandRan(page);
  // The keyboard is the terminal's now: the next keys take the component's own path.
  await expect(page.locator('.xterm-helper-textarea')).toBeFocused();
  await page.keyboard.type('echo again-$((6*7))');
  await page.keyboard.press('Enter');
  await expect.poll(async () => (await terminalText(page)).map((row) => row.trim())).toContain('again-42');
});

for (const [width, height] of [
  [1024, 700],
  [420, 800],
  [390, 844],
]) {
  test(`keys typed the moment the terminal appears reach the shell in order at ${width}x${height}`, async ({ page }) => {
    await page.setViewportSize({ width, height });
    await page.goto(host.pairingLink);
    // No wait for the prompt, nor for the input to take the keyboard: the user types at once.
    await page.locator('.xterm-helper-textarea').waitFor({ state: 'attached', timeout: 20_000 });
    await page.keyboard.type(COMMAND);
    await page.keyboard.press('Enter');
    await commandRan(page);
    await page.screenshot({ path: `test-results/first-keys/at-once-${width}x${height}.png` });
  });
}
