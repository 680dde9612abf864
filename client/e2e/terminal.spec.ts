import { expect, test, type Page } from '@playwright/test';
import type { HostConnection, ScriptedHost } from './support/scripted-host';
import { bufferLines, inputsOf, openTerminal, resizesOf, sendOutput, startHarnessHost } from './support/terminal-harness';

let host: ScriptedHost;
test.beforeAll(async () => {
  host = await startHarnessHost();
});
test.afterAll(async () => {
  await host.close();
});

const viewport = (page: Page) =>
  page.evaluate(() => {
    const buffer = window.harness.terminal()!.terminal.buffer.active;
    return { viewportY: buffer.viewportY, baseY: buffer.baseY };
  });

/** Presses a sentinel key and returns every input sent before it, proving nothing else is on the way. */
async function inputsBeforeSentinel(page: Page, connection: HostConnection): Promise<string[]> {
  await page.keyboard.press('z');
  await expect.poll(() => inputsOf(connection).at(-1)).toBe('z');
  return inputsOf(connection).slice(0, -1);
}

test('shows output, echoes typing and reports its size', async ({ page }) => {
  const connection = await openTerminal(page, host);
  sendOutput(connection, '\x1b[32mhello\x1b[0m world\r\n$ ');
  await expect.poll(() => bufferLines(page)).toContain('hello world');
  await page.keyboard.type('ls');
  await expect.poll(() => inputsOf(connection)).toEqual(['l', 's']);
  const resize = await connection.next('resize');
  expect(resize).toMatchObject({ session_id: 'session-1', mode: 'fit', comfortCols: 120 });
  await page.screenshot({ path: 'test-results/terminal-smoke.png' });
});
