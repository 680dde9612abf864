// Output throughput end to end: the scripted host streams 32 MiB of coloured terminal output in
// 4 KiB `output` frames; we time from the first frame sent to the last byte on screen, in our
// client (harness page: real session store, real renderer) and, as the floor, in a bare page that
// writes the same frames straight into the terminal component with the renderer we would pick.
import { test } from '@playwright/test';
import type { WebSocket } from 'ws';
import { openTerminal, startHarnessHost } from '../../e2e/support/terminal-harness';
import { heapAfterCollection, markerOnScreen, median } from './common';

const TOTAL = 32 * 1024 * 1024;
const FRAME = 4096;
const RUNS = 3;
const MIN_RATIO = 0.8;
const HEAP_BUDGET = 64 * 1024 * 1024;

function realisticOutput(): string[] {
  const words = ['src', 'build', 'test', 'index', 'client', 'terminal', 'render', 'store', 'link', 'theme', 'main', 'util'];
  const colours = ['\x1b[32m', '\x1b[33m', '\x1b[34m', '\x1b[36m', '\x1b[1;31m', '\x1b[2m', '\x1b[38;5;208m', '\x1b[38;2;57;255;136m'];
  const parts: string[] = [];
  let size = 0;
  for (let line = 0; size < TOTAL; line++) {
    const word = (offset: number) => words[(line * 7 + offset) % words.length];
    const text =
      `${colours[line % colours.length]}${line % 5 === 0 ? 'PASS' : 'ok'}\x1b[0m ` +
      `${word(1)}/${word(2)}/${word(3)}_${line}.ts \x1b[2m(${line % 997}ms)\x1b[0m ` +
      `${word(4)} ${word(5)} ${word(6)} lorem ipsum dolor sit amet ${line.toString(16)}\r\n`;
    parts.push(text);
    size += text.length;
  }
  const stream = parts.join('').slice(0, TOTAL);
  const frames: string[] = [];
  for (let offset = 0; offset < stream.length; offset += FRAME) frames.push(stream.slice(offset, offset + FRAME));
  return frames;
}

async function stream(socket: WebSocket, frames: string[], marker: string): Promise<number> {
  const started = Date.now();
  for (const data of frames) socket.send(JSON.stringify({ type: 'output', session_id: 'session-1', data }));
  socket.send(JSON.stringify({ type: 'output', session_id: 'session-1', data: `\r\n${marker}\r\n` }));
  return started;
}

test('output throughput', async ({ browser }) => {
  const host = await startHarnessHost();
  const frames = realisticOutput();
  const bytes = frames.reduce((sum, frame) => sum + frame.length, 0);
  const rate = (ms: number) => bytes / 1e6 / (ms / 1000);
  const client: number[] = [];
  const floor: number[] = [];
  let heap = 0;
  let webgl = false;

  for (let run = 0; run < RUNS; run++) {
    {
      const page = await browser.newPage();
      const connection = await openTerminal(page, host, { query: { bar: '0' } });
      await page.waitForTimeout(500);
      const marker = `END-OF-STREAM-${run}`;
      const shown = markerOnScreen(page, 'window.harness.terminal().terminal', marker);
      const started = await stream(connection.socket, frames, marker);
      client.push(rate((await shown) - started));
      heap = Math.max(heap, await heapAfterCollection(page));
      await page.close();
    }
    {
      const page = await browser.newPage();
      const arriving = host.nextConnection();
      await page.goto(`${host.origin}/bare.html?ws=${encodeURIComponent(host.wsUrl)}`);
      const connection = await arriving;
      await page.waitForFunction(() => 'bare' in window);
      webgl = await page.evaluate(() => (window as unknown as { bare: { webgl: boolean } }).bare.webgl);
      await page.waitForTimeout(500);
      const marker = `END-OF-STREAM-${run}`;
      const shown = markerOnScreen(page, 'window.bare.terminal', marker);
      const started = await stream(connection.socket, frames, marker);
      floor.push(rate((await shown) - started));
      await page.close();
    }
  }
  await host.close();

  const ours = median(client);
  const bare = median(floor);
  const ratio = ours / bare;
  const lines = [
    `stream: ${(bytes / 1048576).toFixed(0)} MiB in ${frames.length} frames of ${FRAME} B; renderer: ${webgl ? 'WebGL' : 'DOM (no hardware WebGL)'}; median of ${RUNS}`,
    `client: ${ours.toFixed(1)} MB/s  (runs ${client.map((value) => value.toFixed(1)).join(', ')})`,
    `floor (bare terminal): ${bare.toFixed(1)} MB/s  (runs ${floor.map((value) => value.toFixed(1)).join(', ')})`,
    `ratio: ${(ratio * 100).toFixed(0)}% of the floor (budget >= ${MIN_RATIO * 100}%) ${ratio >= MIN_RATIO ? 'OK' : 'OVER BUDGET'}`,
    `heap after stream: ${(heap / 1048576).toFixed(1)} MiB (budget < 64 MiB) ${heap < HEAP_BUDGET ? 'OK' : 'OVER BUDGET'}`,
  ];
  console.log(lines.join('\n'));
  if (ratio < MIN_RATIO || heap >= HEAP_BUDGET) throw new Error('terminal throughput over budget');
});
