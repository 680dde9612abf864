// Heavy output against the reference host with a real shell: the tail of a long stream reaches
// the screen, and Ctrl+C (typed, or the phone key bar's C-c) gives the prompt back on a short
// queue, because the host holds the program back once a window of output is not yet shown.
import { expect, test, type Page, type WebSocket } from '@playwright/test';
import { pairAndWaitForPrompt, startReferenceHost, terminalText, waitForPrompt, type ReferenceHost } from './support/reference-host';

/** One read of the reference host's terminal. */
const ONE_READ = 64 * 1024;
/** How much of `yes` the long stream writes; QUORVEX_HEAVY_BYTES makes it shorter for a quick run. */
const STREAM = process.env.QUORVEX_HEAVY_BYTES ?? '200M';

let host: ReferenceHost;

test.afterEach(async () => {
  await host?.stop();
});

/**
 * Counts the code units of terminal output that reach the page's socket, and how many had come
 * when the page sent its first ETX (the interrupt), in the socket's own order of frames. Output
 * comes as binary frames (their header gives the length) or as JSON messages.
 */
function countOutput(page: Page): { total: () => number; atInterrupt: () => number | null; window: () => number; binaryFrames: () => number } {
  let total = 0;
  let atInterrupt: number | null = null;
  let outputWindow = 0;
  let binaryFrames = 0;
  page.on('websocket', (socket: WebSocket) => {
    socket.on('framereceived', ({ payload }) => {
      if (typeof payload !== 'string') {
        binaryFrames += 1;
        if (payload[0] === 1) total += payload.readUInt32BE(1);
        return;
      }
      if (payload.includes('"welcome"')) {
        const welcome = JSON.parse(payload) as { type?: string; output_window?: number };
        if (welcome.type === 'welcome' && typeof welcome.output_window === 'number') outputWindow = welcome.output_window;
      }
      if (!payload.includes('"output"')) return;
      const message = JSON.parse(payload) as { type?: string; data?: string };
      if (message.type === 'output' && typeof message.data === 'string') total += message.data.length;
    });
    socket.on('framesent', ({ payload }) => {
      if (atInterrupt !== null || typeof payload !== 'string' || !payload.includes('"input"')) return;
      const message = JSON.parse(payload) as { type?: string; data?: string };
      if (message.type === 'input' && message.data?.includes('\u0003')) atInterrupt = total;
    });
  });
  return { total: () => total, atInterrupt: () => atInterrupt, window: () => outputWindow, binaryFrames: () => binaryFrames };
}

async function run(page: Page, command: string): Promise<void> {
  await page.keyboard.type(command);
  await page.keyboard.press('Enter');
}

test(`the tail of a ${STREAM} stream reaches the screen, after every line before it`, async ({ page }) => {
  test.setTimeout(900_000);
  await page.setViewportSize({ width: 1024, height: 700 });
  host = await startReferenceHost();
  const received = countOutput(page);
  await pairAndWaitForPrompt(page, host);
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (/discarded/i.test(message.text())) errors.push(message.text());
  });
  const started = Date.now();
  // The shell counts the bytes `yes` wrote: the marker names the number.
  await run(page, `yes | head -c ${STREAM}; echo; echo "tail-$((6 * 7))"`);
  await expect
    .poll(async () => (await terminalText(page)).some((row) => row.startsWith('tail-42')), { timeout: 880_000, intervals: [1000] })
    .toBe(true);
  await waitForPrompt(page);
  console.log(`[heavy-output] ${STREAM} of yes to the prompt: ${Date.now() - started} ms`);
  const rows = (await terminalText(page)).map((row) => row.trimEnd()).filter(Boolean);
  const marker = rows.findIndex((row) => row === 'tail-42');
  // Every row the stream left on screen above the marker is a whole line of it, in order.
  expect(rows.slice(0, marker).every((row) => row === 'y')).toBe(true);
  expect(rows.slice(marker)).toEqual(['tail-42', '$']);
  // All of it came: 'y\r\n' per 2 bytes, besides the command's echo, prompt and marker.
  const bytes = Number(STREAM.replace(/M$/, '')) * (STREAM.endsWith('M') ? 1024 * 1024 : 1);
  expect(received.total()).toBeGreaterThanOrEqual((bytes / 2) * 3);
  // The reference host offers binary output frames, and the page asks for them.
  expect(received.binaryFrames()).toBeGreaterThan(0);
  expect(errors).toEqual([]);
});

for (const { name, width, height, interrupt } of [
  { name: 'typed Ctrl+C at 1024x700', width: 1024, height: 700, interrupt: (page: Page) => page.keyboard.press('Control+c') },
  { name: "the key bar's C-c at 390x844", width: 390, height: 844, interrupt: (page: Page) => page.getByTestId('key-C-c').click() },
]) {
  test(`${name} gives the prompt back while yes streams; little output follows it`, async ({ page }) => {
    test.setTimeout(180_000);
    await page.setViewportSize({ width, height });
    host = await startReferenceHost();
    const received = countOutput(page);
    await pairAndWaitForPrompt(page, host);
    // The host's window (protocol.md, Output pacing), as its welcome announced it.
    const outputWindow = received.window();
    expect(outputWindow).toBeGreaterThan(0);
    await run(page, 'yes');
    await expect.poll(() => received.total(), { timeout: 20_000 }).toBeGreaterThan(4 * outputWindow);

    const pressed = Date.now();
    await interrupt(page);
    await waitForPrompt(page);
    const tookMs = Date.now() - pressed;
    // Counted from the frame that carried the interrupt: the key press itself may take a while to
    // go out on a busy machine, and output shown meanwhile is acknowledged and keeps coming.
    await expect.poll(() => received.atInterrupt()).not.toBeNull();
    const after = received.total() - received.atInterrupt()!;
    console.log(`[heavy-output] ${name}: prompt after ${tookMs} ms, ${after} code units of output after the interrupt`);
    // What was on its way when the key went out: at most the window and one more read of the
    // terminal (and the prompt).
    expect(after).toBeLessThanOrEqual(outputWindow + 2 * ONE_READ);
    // The shell answers right away, with the earlier output scrolled back above it.
    await run(page, 'echo "after-$((40 + 2))"');
    await expect.poll(async () => (await terminalText(page)).some((row) => row.startsWith('after-42'))).toBe(true);
    await page.screenshot({ path: `test-results/heavy-output/${width}x${height}.png` });
  });
}
