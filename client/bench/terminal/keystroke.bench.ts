// Keystroke latency: from the key event in the page to the `input` frame arriving at the host,
// over 1,000 keys, in our client and in a bare terminal page that sends straight on its data event.
import { test, type Page } from '@playwright/test';
import type { HostConnection } from '../../e2e/support/scripted-host';
import { openTerminal, startHarnessHost } from '../../e2e/support/terminal-harness';
import { percentile } from './common';

const KEYS = 1000;

async function measure(page: Page, connection: HostConnection): Promise<number[]> {
  await page.evaluate(() => {
    const times: number[] = [];
    (window as unknown as { keyTimes: number[] }).keyTimes = times;
    window.addEventListener('keydown', () => times.push(performance.timeOrigin + performance.now()), true);
  });
  const arrivals: number[] = [];
  connection.socket.on('message', (data) => {
    if (String(data).includes('"input"')) arrivals.push(performance.timeOrigin + performance.now());
  });
  await page.locator('.xterm-helper-textarea').focus();
  const letters = 'abcdefghijklmnopqrstuvwxy';
  for (let index = 0; index < KEYS; index++) {
    await page.keyboard.press(letters[index % letters.length]);
  }
  while (arrivals.length < KEYS) await new Promise((resolve) => setTimeout(resolve, 20));
  const sent = await page.evaluate(() => (window as unknown as { keyTimes: number[] }).keyTimes);
  return arrivals.map((arrival, index) => arrival - sent[index]);
}

test('keystroke latency', async ({ browser }) => {
  const host = await startHarnessHost();
  const page = await browser.newPage();
  const connection = await openTerminal(page, host, { query: { bar: '0' } });
  const ours = await measure(page, connection);
  await page.close();

  const barePage = await browser.newPage();
  const arriving = host.nextConnection();
  await barePage.goto(`${host.origin}/bare.html?ws=${encodeURIComponent(host.wsUrl)}`);
  const bare = await measure(barePage, await arriving);
  await barePage.close();
  await host.close();

  const format = (values: number[]) =>
    `p50 ${percentile(values, 50).toFixed(2)} ms, p99 ${percentile(values, 99).toFixed(2)} ms`;
  console.log(
    [
      `keys: ${KEYS}, key event in the page -> input frame at the host`,
      `client: ${format(ours)}`,
      `floor (bare terminal): ${format(bare)}`,
    ].join('\n'),
  );
});
