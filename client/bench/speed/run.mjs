/* global process, console */
// Speed as a user gets it, our client against a bare terminal page, side by side in Debian's
// Chromium under a private X display, both served and fed by one real reference host running a
// real shell in a PTY; and the desktop application against WebKitGTK's MiniBrowser showing the
// bare page (desktop.mjs). No debugger is attached: each page times itself (observer.js, added to
// a copy of the served tree) and reports through its window title; keys are real X key events
// (xdotool). Rounds are interleaved (the order alternates), each contender in a fresh profile.
// Figures: time and bytes to a working terminal, key -> echo p50/p99 for 200 keys typed into
// `cat`, and a 32 MiB coloured stream `cat` from the shell to the screen, checked byte for byte
// at the page; in the desktop windows, start, memory and the stream. Printed with the floor and
// the ratio; nothing is asserted.
//   ROUNDS (default 5), QUORVEX_DEVHOST, QUORVEX_SERVED_DIR, STREAM_MIB (default 32),
//   SPEED_PARTS (default "browser,desktop"), SPEED_KEYS_FILE (where to write every key's time,
//   as JSON by contender and round), SPEED_BROWSER_STEPS ("all", the default, or "ready": each
//   browser round stops at a working terminal, without the keys and the stream, for a quick look
//   at start-up alone); desktop.mjs names the desktop half's settings.
import { rmSync, existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktopContenders, runDesktopContender } from './desktop.mjs';
import {
  DEVHOST,
  ROUNDS,
  displayServerState,
  SERVED,
  STREAM_MIB,
  figure,
  median,
  pairingCode,
  percentile,
  openChromiumApp,
  servedTree,
  sleep,
  startDisplay,
  startHost,
  stopGroup,
  streamFile,
  streamIsExact,
  typeStreamCommand,
  waitFor,
  waitForNoWindow,
  xdotool,
} from './harness.mjs';

const KEY_LINES = 10;
const KEYS_PER_LINE = 20;
const PARTS = (process.env.SPEED_PARTS ?? 'browser,desktop').split(',');
const BROWSER_STEPS = process.env.SPEED_BROWSER_STEPS ?? 'all';
if (!['all', 'ready'].includes(BROWSER_STEPS)) throw new Error(`SPEED_BROWSER_STEPS is "all" or "ready", not "${BROWSER_STEPS}"`);

// ---- The browser half ----------------------------------------------------------------------

async function runBrowserContender(display, origin, path, stream) {
  const url = `${origin}${path}#pair=${await pairingCode(origin)}`;
  const { browser, window, profile } = await openChromiumApp(display, url, [1024, 700]);
  try {
    if (!window) throw new Error(`no browser window; ${displayServerState()}`);
    const ready = await waitFor(display, window, 'a working terminal', (report) => report.ready !== null, 60_000);
    if (BROWSER_STEPS === 'ready') return { ready: ready.ready, bytes: ready.bytes, keys: [], stream: null };
    xdotool(display, ['windowfocus', '--sync', window]);
    await sleep(1000);
    xdotool(display, ['mousemove', '--window', window, '500', '400', 'click', '1']);
    await sleep(500);
    // Keys into `cat`: 10 lines of 20 letters, each line starting on another letter.
    xdotool(display, ['type', '--delay', '40', 'cat\n']);
    await sleep(800);
    for (let line = 0; line < KEY_LINES; line += 1) {
      let text = '';
      for (let index = 0; index < KEYS_PER_LINE; index += 1) text += String.fromCharCode(97 + ((line + index) % 26));
      for (const key of text) {
        xdotool(display, ['key', key]);
        await sleep(60);
      }
      xdotool(display, ['key', 'Return']);
      await sleep(150);
    }
    // The first three keys are "cat" at the prompt.
    const timed = KEY_LINES * KEYS_PER_LINE;
    const typed = await waitFor(display, window, 'every echo', (report) => report.keys.length >= 3 + timed, 30_000);
    xdotool(display, ['key', 'ctrl+d']);
    await sleep(500);
    typeStreamCommand(display, stream);
    const done = await waitFor(display, window, 'the end of the stream', (report) => report.stream !== null, 180_000);
    return { ready: ready.ready, bytes: ready.bytes, keys: typed.keys.slice(3, 3 + timed), stream: done.stream };
  } finally {
    // The browser and its helper processes (its own process group), and its window gone.
    await stopGroup(browser);
    await waitForNoWindow(display, ['--name', '^QB ']);
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

// ---- Figures -------------------------------------------------------------------------------

const KIB_PER_MIB = 1024; // smaps_rollup counts KiB
const exactText = (run, stream) => (run.exact ? 'byte-exact' : `NOT EXACT (${run.stream.length} of ${stream.length} chars)`);

function printBrowserFigures(results, stream) {
  const mbps = (run) => stream.length / 1e6 / (run.stream.ms / 1000);
  const keys = (name) => results[name].flatMap((run) => run.keys);
  console.log(`\nbrowser: medians over ${ROUNDS} interleaved rounds (floor: the bare page on the same host)`);
  if (BROWSER_STEPS === 'all') {
    figure(`${STREAM_MIB} MiB stream to the screen`, 'MB/s', median(results.ours.map(mbps)), median(results.bare.map(mbps)), 0.9, true);
    figure('key -> echo p50 (200 keys a round)', 'ms', percentile(keys('ours'), 50), percentile(keys('bare'), 50), 1.2, false);
    figure('key -> echo p99', 'ms', percentile(keys('ours'), 99), percentile(keys('bare'), 99), 1.2, false);
  }
  figure('bytes to a working terminal', 'KB', median(results.ours.map((run) => run.bytes)) / 1024, median(results.bare.map((run) => run.bytes)) / 1024, 1.5, false);
  figure('time to a working terminal', 'ms', median(results.ours.map((run) => run.ready)), median(results.bare.map((run) => run.ready)), 1.2, false);
  if (BROWSER_STEPS !== 'all') return;
  for (const name of ['ours', 'bare']) {
    console.log(`${name}: whole stream reaching the page ${results[name].filter((run) => run.exact).length}/${ROUNDS} byte-exact`);
  }
}

function printDesktopFigures(results, stream) {
  const mbps = (run) => stream.length / 1e6 / (run.stream.ms / 1000);
  const floor = results.minibrowser;
  const sameContent = results['minibrowser:client'];
  const of = (runs, value) => median(runs.map(value));
  const mib = (key) => (run) => run[key].pss / KIB_PER_MIB;
  for (const name of Object.keys(results).filter((each) => !each.startsWith('minibrowser'))) {
    const ours = results[name];
    console.log(
      `\ndesktop ${name}: medians over ${ROUNDS} interleaved rounds (floors: the bare page in MiniBrowser for the stream, ` +
        'our client in MiniBrowser for memory, both on the same host)',
    );
    figure(`${STREAM_MIB} MiB stream to the screen`, 'MB/s', of(ours, mbps), of(floor, mbps), 0.9, true);
    figure('memory, terminal up (PSS, all processes)', 'MiB', of(ours, mib('readyMemory')), of(sameContent, mib('readyMemory')), 0.9, false);
    figure('memory, after the stream (PSS)', 'MiB', of(ours, mib('streamMemory')), of(sameContent, mib('streamMemory')), 0.9, false);
    // For reference: the bare page's memory, RSS (which counts the libraries each program maps
    // in full), and the web process alone, where the page's own memory lives.
    figure('PSS, terminal up, vs the bare page', 'MiB', of(ours, mib('readyMemory')), of(floor, mib('readyMemory')), null, false);
    figure('PSS, after the stream, vs the bare page', 'MiB', of(ours, mib('streamMemory')), of(floor, mib('streamMemory')), null, false);
    figure('memory, terminal up (RSS, all processes)', 'MiB', of(ours, (run) => run.readyMemory.rss / KIB_PER_MIB), of(sameContent, (run) => run.readyMemory.rss / KIB_PER_MIB), null, false);
    figure('memory, after the stream (RSS)', 'MiB', of(ours, (run) => run.streamMemory.rss / KIB_PER_MIB), of(sameContent, (run) => run.streamMemory.rss / KIB_PER_MIB), null, false);
    figure('web process, terminal up (PSS)', 'MiB', of(ours, (run) => run.readyMemory.webPss / KIB_PER_MIB), of(sameContent, (run) => run.readyMemory.webPss / KIB_PER_MIB), null, false);
    figure('web process, after the stream (PSS)', 'MiB', of(ours, (run) => run.streamMemory.webPss / KIB_PER_MIB), of(sameContent, (run) => run.streamMemory.webPss / KIB_PER_MIB), null, false);
    figure('launch to a working terminal', 'ms', of(ours, (run) => run.start), of(sameContent, (run) => run.start), null, false);
  }
  for (const name of Object.keys(results)) {
    console.log(`${name}: whole stream reaching the page ${results[name].filter((run) => run.exact).length}/${ROUNDS} byte-exact`);
  }
}

async function main() {
  if (!existsSync(DEVHOST)) throw new Error(`no reference host at ${DEVHOST}: run scripts/build`);
  if (!existsSync(join(SERVED, 'app', 'index.html'))) throw new Error(`no client in ${SERVED}: run scripts/build`);
  const desktop = PARTS.includes('desktop') ? desktopContenders() : {};
  const tree = servedTree();
  const stream = streamFile();
  const origin = await startHost(tree);
  const display = await startDisplay();
  const browserPaths = { ours: '/app/', bare: '/bench-bare/' };
  const browser = { ours: [], bare: [] };
  const windows = Object.fromEntries(Object.keys(desktop).map((name) => [name, []]));
  for (let round = 0; round < ROUNDS; round += 1) {
    const forward = round % 2 === 0;
    if (PARTS.includes('browser')) {
      for (const name of forward ? ['ours', 'bare'] : ['bare', 'ours']) {
        const result = await runBrowserContender(display, origin, browserPaths[name], stream);
        const run = { ...result, exact: result.stream !== null && streamIsExact(result.stream, stream) };
        browser[name].push(run);
        const steps =
          result.stream === null
            ? ''
            : `, keys p50 ${median(result.keys).toFixed(1)} p99 ${percentile(result.keys, 99).toFixed(1)} ms, stream ${(result.stream.ms / 1000).toFixed(2)} s ${exactText(run, stream)}`;
        console.log(`round ${round + 1} ${name.padEnd(11)}: ready ${result.ready.toFixed(0)} ms, ${result.bytes} B${steps}`);
      }
    }
    const names = Object.keys(desktop);
    for (const name of forward ? names : [...names].reverse()) {
      const result = await runDesktopContender(display, origin, desktop[name], stream);
      const run = { ...result, exact: streamIsExact(result.stream, stream) };
      windows[name].push(run);
      const mib = (kib) => (kib / KIB_PER_MIB).toFixed(1);
      console.log(
        `round ${round + 1} ${name.padEnd(11)}: start ${result.start.toFixed(0)} ms, page ${result.view.join('x')}, ` +
          `PSS ${mib(result.readyMemory.pss)} -> ${mib(result.streamMemory.pss)} MiB (web ${mib(result.readyMemory.webPss)} -> ${mib(result.streamMemory.webPss)}), ` +
          `RSS ${mib(result.readyMemory.rss)} -> ${mib(result.streamMemory.rss)} MiB, stream ${(result.stream.ms / 1000).toFixed(2)} s ${exactText(run, stream)}`,
      );
      const byName = (memory) => Object.entries(memory.byName).map(([process, kib]) => `${process} ${mib(kib)}`).join(', ');
      console.log(`  PSS by process (MiB), terminal up: ${byName(result.readyMemory)}; after the stream: ${byName(result.streamMemory)}`);
    }
  }
  if (process.env.SPEED_KEYS_FILE) {
    writeFileSync(process.env.SPEED_KEYS_FILE, JSON.stringify(Object.fromEntries(Object.entries(browser).map(([name, runs]) => [name, runs.map((run) => run.keys)]))));
  }
  if (PARTS.includes('browser')) printBrowserFigures(browser, stream);
  if (Object.keys(desktop).length) printDesktopFigures(windows, stream);
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(`bench-speed: ${error.message}`);
    process.exit(1);
  },
);
