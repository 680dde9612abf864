/* global process, console, URL */
// Heavy output as a user meets it: our client (served and fed by the reference host running a
// real shell) against a floor, a bare terminal page fed the PTY's raw bytes by a minimal server
// (rawServer.mjs: no protocol, no JSON, no history), side by side under a private X display,
// rounds interleaved, each contender in a fresh profile. No debugger attached: each page times
// itself (observer.js) and reports through its window title; keys are real X key events
// (xdotool). Figures, each with its floor and budget (nothing is asserted):
//   in Debian's Chromium (parts "terminal" and "stream"):
//   - `seq 1 3000000`: Enter to the line after its last one on screen
//   - Ctrl+C while `yes` runs: the key to the next empty prompt as the last line, p50 and p99
//   - `yes | head -c N`: bytes the host sent on its sockets per byte of output, and CPU seconds
//     of the browser (every process of its group) and of the host per MiB
//   - a 1 MiB line without a line feed: Enter to the line after it on screen
//   - the speed bench's coloured stream (`cat`) at about 80x24 and 300x100: time and CPU per MiB
//     (the floor gets exactly the size our client took)
//   in the desktop window (part "desktop"): the application (quorvex-terminal, page area
//   1024x700) paired with the same host through its pairing link, against WebKitGTK's
//   MiniBrowser showing the bare page at the terminal size the application took. The
//   application's page gets observer.js from the speed bench's page probe (see
//   ../speed/desktop.mjs, which opens both windows); one window per contender a round:
//   - `seq 1 3000000` and Ctrl+C during `yes`, as above
//   - the coloured stream: time, and CPU seconds per MiB of the window's UI process and every
//     WebKit process under it plus the host's
// Settings: ROUNDS (default 3), QUICK=1 (one round, 8 MiB stream, 8 MiB of `yes`, two Ctrl+C
// a round: a few minutes), STREAM_MIB (32), YES_MIB (16; the floor takes minutes for 64), INTERRUPTS (5 a round), YES_MS (3000,
// how long `yes` runs before Ctrl+C), PARTS ("terminal,stream,desktop" by default: the
// desktop-size commands and the stream in Chromium, the desktop window; name some to run them
// alone), BARE_FONT (a CSS font family for the floor's terminal, default the component's own),
// STREAM_SIZES (the stream's sizes in Chromium, "80x24,300x100"), HOST_ARGS (more options for the
// reference host), CPU_THREADS=1 (the CPU of each stream by thread as well), OUTPUT_SHOTS (a
// folder for a picture of the display after `seq` and after the stream in each desktop window),
// QUORVEX_DEVHOST, QUORVEX_SERVED_DIR; and desktop.mjs's QUORVEX_BINARY, QUORVEX_PAGE_PROBE,
// QUORVEX_MINIBROWSER.
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, readFileSync, readdirSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const QUICK = process.env.QUICK === '1';
if (QUICK) {
  process.env.ROUNDS ??= '1';
  process.env.STREAM_MIB ??= '8';
}
process.env.ROUNDS ??= '3';
const {
  DEVHOST,
  ROUNDS,
  SERVED,
  STREAM_MIB,
  here,
  median,
  pairingCode,
  percentile,
  openChromiumApp,
  scratch,
  sleep,
  start,
  startDisplay,
  startHost,
  stopGroup,
  streamFile,
  waitFor,
  waitForNoWindow,
  xdotool,
} = await import('../speed/harness.mjs');
const { checkDesktopPrograms, openDesktopWindow, pairingLink, probeScript } = await import('../speed/desktop.mjs');

const YES_BYTES = Number(process.env.YES_MIB ?? (QUICK ? 8 : 16)) * 1024 * 1024;
const INTERRUPTS = Number(process.env.INTERRUPTS ?? (QUICK ? 2 : 5));
const YES_MS = Number(process.env.YES_MS ?? 3000);
const SEQ_LAST = 3_000_000;
const MIB = 1024 * 1024;
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
/** The stream's screen sizes, and the window sizes tried first for them. */
const SIZES = [
  { name: '80x24', cols: 80, rows: 24, window: [700, 520] },
  { name: '300x100', cols: 300, rows: 100, window: [2100, 1500] },
].filter((size) => (process.env.STREAM_SIZES ?? '80x24,300x100').split(',').includes(size.name));
const DESKTOP_WINDOW = [1024, 700];
const LONG_TIMEOUT = 240_000;
// The longest wait for the prompt after Ctrl+C before it counts as lost.
const INTERRUPT_TIMEOUT = 120_000;
const THREADS = process.env.CPU_THREADS === '1';
const PARTS = new Set((process.env.PARTS ?? 'terminal,stream,desktop').split(','));
// Where to put a screenshot of the whole display per window of the desktop part (a folder).
const SHOTS = process.env.OUTPUT_SHOTS ?? '';

// ---- Processes: CPU time and socket bytes --------------------------------------------------

function processes() {
  const list = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const fields = stat.slice(close + 2).split(' ');
      // After the name: state ppid pgrp ... utime (14th field overall) stime (15th).
      list.push({
        pid: Number(name),
        name: stat.slice(stat.indexOf('(') + 1, close),
        ppid: Number(fields[1]),
        pgrp: Number(fields[2]),
        cpu: (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS,
      });
    } catch {
      // gone meanwhile
    }
  }
  return list;
}

/** The processes of a Chromium window: its browser's process group, each named by its --type. */
function chromiumProcesses(group) {
  return (list) =>
    list
      .filter((each) => each.pgrp === group)
      .map((each) => {
        let kind = 'browser';
        try {
          kind = /--type=([\w-]+)/.exec(readFileSync(`/proc/${each.pid}/cmdline`, 'utf8'))?.[1] ?? 'browser';
        } catch {
          // gone meanwhile
        }
        return { ...each, kind };
      });
}

/**
 * The processes of a desktop window: its UI process and everything under it (WebKit's web and
 * network processes), each named by its program.
 */
function processTree(root) {
  return (list) => {
    const found = list.filter((each) => each.pid === root);
    for (let index = 0; index < found.length; index += 1) found.push(...list.filter((each) => each.ppid === found[index].pid));
    return found.map((each) => ({ ...each, kind: each.name }));
  };
}

/**
 * CPU seconds so far of a window's processes (`clientProcesses`: chromiumProcesses or
 * processTree) and of the host's, with the window's share by process kind.
 */
function cpuNow(clientProcesses, hostPids) {
  const list = processes();
  const client = clientProcesses(list);
  const browser = client.reduce((sum, each) => sum + each.cpu, 0);
  const host = list.filter((each) => hostPids(list).includes(each.pid)).reduce((sum, each) => sum + each.cpu, 0);
  const kinds = {};
  for (const each of client) {
    if (!THREADS) {
      kinds[each.kind] = (kinds[each.kind] ?? 0) + each.cpu;
      continue;
    }
    // CPU_THREADS=1: by thread name within each kind as well.
    try {
      for (const task of readdirSync(`/proc/${each.pid}/task`)) {
        const stat = readFileSync(`/proc/${each.pid}/task/${task}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')).replace(/\d+$/, '');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const key = `${each.kind}/${name}`;
        kinds[key] = (kinds[key] ?? 0) + (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS;
      }
    } catch {
      // gone meanwhile
    }
  }
  return { browser, host, kinds };
}

/** Bytes the server on `port` has sent on its established TCP connections (the kernel's count). */
function bytesSent(port) {
  const out = execFileSync('ss', ['-tinH', 'state', 'established', `( sport = :${port} )`], { encoding: 'utf8' });
  let sum = 0;
  for (const match of out.matchAll(/bytes_sent:(\d+)/g)) sum += Number(match[1]);
  return sum;
}

// ---- The contenders ------------------------------------------------------------------------

function servedTree() {
  const tree = join(scratch, 'served');
  cpSync(SERVED, tree, { recursive: true });
  cpSync(here('../output/observer.js'), join(tree, 'bench-observer.js'));
  const page = join(tree, 'app/index.html');
  writeFileSync(page, readFileSync(page, 'utf8').replace('<head>', '<head>\n<script src="/bench-observer.js"></script>'));
  for (const suffix of ['.br', '.gz']) if (existsSync(page + suffix)) unlinkSync(page + suffix);
  return tree;
}

async function startRawServer() {
  const child = start(process.execPath, [here('../output/rawServer.mjs'), join(scratch, 'shell')], {
    env: { ...process.env, HOME: join(scratch, 'home') },
    cwd: scratch,
  });
  let stdout = '';
  const origin = await new Promise((resolve, reject) => {
    child.on('exit', (code) => reject(new Error(`the raw server exited with ${code}: ${child.errorTail}`)));
    child.stdout.on('data', (chunk) => {
      stdout += chunk.toString();
      const listening = /Listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(stdout);
      if (listening) resolve(listening[1]);
    });
  });
  return { child, origin };
}

/** The bare page's address on the raw server, at a terminal size (else it fits its window). */
const bareAddress = (origin, size) =>
  `${origin}/?${size ? `cols=${size[0]}&rows=${size[1]}` : ''}${process.env.BARE_FONT ? `&font=${encodeURIComponent(process.env.BARE_FONT)}` : ''}`;

async function openContender(display, contender, windowSize, size) {
  const url = contender.name === 'ours' ? `${contender.origin}/app/#pair=${await pairingCode(contender.origin)}` : bareAddress(contender.origin, size);
  const { browser, window, profile } = await openChromiumApp(display, url, windowSize);
  const clientProcesses = chromiumProcesses(browser.pid);
  const close = async () => {
    await stopGroup(browser);
    await waitForNoWindow(display, ['--name', '^QB ']);
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  };
  if (!window) {
    await close();
    throw new Error(`no window for ${contender.name}`);
  }
  const ready = await waitFor(display, window, 'a working terminal', (report) => report.ready !== null && report.size !== null, 60_000);
  xdotool(display, ['windowfocus', '--sync', window]);
  await sleep(800);
  xdotool(display, ['mousemove', '--window', window, String(Math.floor(windowSize[0] / 2)), String(Math.floor(windowSize[1] / 2)), 'click', '1']);
  await sleep(400);
  return { clientProcesses, window, size: ready.size, close };
}

let markCount = 0;
/** Runs a command and gives the ms from its Enter to the mark printed after it on screen. */
async function timed(display, opened, command) {
  markCount += 1;
  const id = `m${markCount}`;
  xdotool(display, ['type', '--delay', '15', `clear; ${command}; printf '\\n@@q%s@@\\n' ${id}`]);
  xdotool(display, ['key', 'Return']);
  const report = await waitFor(display, opened.window, `the end of "${command}"`, (each) => id in each.marks, LONG_TIMEOUT);
  // The prompt after it, so that nothing of this command is still drawn when the next starts.
  await sleep(300);
  return report.marks[id];
}

/**
 * Ctrl+C after `yes` has run a while, `count` times: ms from each key to the next prompt
 * (`times`; Infinity for a prompt that never came within INTERRUPT_TIMEOUT), and how many never
 * came (`lost`).
 */
async function interrupts(display, opened, count) {
  const before = (await waitFor(display, opened.window, 'a report', () => true, 5000)).interrupts.length;
  const lostAt = new Set();
  for (let index = 0; index < count; index += 1) {
    xdotool(display, ['type', '--delay', '15', 'clear; yes']);
    xdotool(display, ['key', 'Return']);
    await sleep(YES_MS);
    xdotool(display, ['key', 'ctrl+c']);
    const answered = (report) => report.interrupts.length >= before + index + 1;
    try {
      await waitFor(display, opened.window, 'the prompt after Ctrl+C', answered, INTERRUPT_TIMEOUT);
    } catch {
      // The prompt never reached the screen (the bare page's terminal throws away what it is
      // written while its queue is full). A new line gives a fresh prompt to go on from.
      lostAt.add(index);
      xdotool(display, ['key', 'Return']);
      await waitFor(display, opened.window, 'a prompt after a lost one', answered, 60_000);
    }
    await sleep(500);
  }
  const report = await waitFor(display, opened.window, 'a report', () => true, 5000);
  // A prompt that never came counts as an endless wait.
  return { times: report.interrupts.slice(before).map((ms, index) => (lostAt.has(index) ? Infinity : ms)), lost: lostAt.size };
}

/** Bytes the page threw away so far (the bare page's terminal, its queue full). */
async function discarded(display, opened) {
  return (await waitFor(display, opened.window, 'a report', () => true, 5000)).discarded;
}

/** A command's cost: ms, CPU seconds of browser and host, bytes sent by the host. */
async function measured(display, opened, contender, command) {
  const cpuBefore = cpuNow(opened.clientProcesses, contender.hostPids);
  const wireBefore = bytesSent(contender.port);
  const ms = await timed(display, opened, command);
  const cpuAfter = cpuNow(opened.clientProcesses, contender.hostPids);
  const kinds = Object.fromEntries(Object.entries(cpuAfter.kinds).map(([kind, cpu]) => [kind, cpu - (cpuBefore.kinds[kind] ?? 0)]));
  return { ms, browser: cpuAfter.browser - cpuBefore.browser, host: cpuAfter.host - cpuBefore.host, kinds, wire: bytesSent(contender.port) - wireBefore };
}

async function runDesktopWindow(display, contender, files) {
  const opened = await openContender(display, contender, DESKTOP_WINDOW, null);
  try {
    const seq = await timed(display, opened, `seq 1 ${SEQ_LAST}`);
    const keys = await interrupts(display, opened, INTERRUPTS);
    const yes = await measured(display, opened, contender, `yes | head -c ${YES_BYTES}`);
    const line = await timed(display, opened, `cat ${files.line}`);
    return { size: opened.size, seq, interrupts: keys.times, lost: keys.lost, yes, line, discarded: await discarded(display, opened) };
  } finally {
    await opened.close();
  }
}

async function runStream(display, contender, windowSize, size, stream) {
  const opened = await openContender(display, contender, windowSize, size);
  try {
    const result = await measured(display, opened, contender, `cat ${stream.file}`);
    return { size: opened.size, ...result };
  } finally {
    await opened.close();
  }
}

/**
 * The desktop part's windows (page area 1024x700): our application paired with the reference
 * host through its link, its page given the observer by the page probe; or MiniBrowser showing
 * the bare page at `size`, the terminal size our application took.
 */
async function openDesktopContender(display, contender, size, probe) {
  const ours = contender.name === 'ours';
  const address = ours ? pairingLink(await pairingCode(contender.origin), contender.origin) : bareAddress(contender.origin, size);
  const opened = await openDesktopWindow(display, ours ? 'app' : 'minibrowser', address, ours ? { QUORVEX_PROBE_SCRIPT: probe } : {});
  try {
    const ready = await waitFor(display, opened.window, 'a working terminal', (report) => report.ready !== null && report.size !== null, 90_000);
    xdotool(display, ['windowfocus', '--sync', opened.window]);
    await sleep(800);
    xdotool(display, ['mousemove', '--window', opened.window, String(DESKTOP_WINDOW[0] / 2), String(DESKTOP_WINDOW[1] / 2 + opened.chrome), 'click', '1']);
    await sleep(400);
    return { clientProcesses: processTree(opened.program.pid), window: opened.window, size: ready.size, close: opened.close };
  } catch (error) {
    await opened.close();
    throw error;
  }
}

/** Takes a picture of the whole display into the OUTPUT_SHOTS folder, if one is named. */
function shot(display, name) {
  if (SHOTS) execFileSync('import', ['-window', 'root', join(SHOTS, `${name}.png`)], { env: { ...process.env, DISPLAY: display } });
}

async function runDesktopPart(display, contender, size, stream, probe, label) {
  const opened = await openDesktopContender(display, contender, size, probe);
  try {
    const seq = await timed(display, opened, `seq 1 ${SEQ_LAST}`);
    shot(display, `${label}-seq`);
    const keys = await interrupts(display, opened, INTERRUPTS);
    const streamed = await measured(display, opened, contender, `cat ${stream.file}`);
    shot(display, `${label}-stream`);
    return { size: opened.size, seq, interrupts: keys.times, lost: keys.lost, stream: streamed, discarded: await discarded(display, opened) };
  } finally {
    await opened.close();
  }
}

/** Finds a window size at which our client shows about `cols` x `rows` (a few tries). */
async function windowFor(display, ours, target) {
  let [width, height] = target.window;
  let best = null;
  for (let attempt = 0; attempt < 3; attempt += 1) {
    const opened = await openContender(display, ours, [width, height], null);
    const [cols, rows] = opened.size;
    await opened.close();
    const miss = Math.abs(cols - target.cols) / target.cols + Math.abs(rows - target.rows) / target.rows;
    if (!best || miss < best.miss) best = { miss, window: [width, height], size: [cols, rows] };
    if (cols === target.cols && rows === target.rows) break;
    width = Math.round(width + (target.cols - cols) * (width / cols));
    height = Math.round(height + (target.rows - rows) * (height / rows));
  }
  return best;
}

// ---- Figures -------------------------------------------------------------------------------

function line(name, unit, ours, floor, budget) {
  const ratio = ours / floor;
  const verdict = budget ? `${budget.text} ${budget.ok(ours, ratio) ? 'OK' : 'OVER BUDGET'}` : '';
  console.log(`${name.padEnd(44)} ours ${ours.toFixed(2).padStart(9)} ${unit.padEnd(6)} floor ${floor.toFixed(2).padStart(9)} ${unit.padEnd(6)} ratio ${ratio.toFixed(2).padStart(5)}  ${verdict}`);
}
const ratioAtMost = (limit) => ({ text: `(budget: at most ${limit}x the floor)`, ok: (_value, ratio) => ratio <= limit });
const valueBelow = (limit, unit) => ({ text: `(budget: ours under ${limit} ${unit})`, ok: (value) => value < limit });
const valueAtMost = (limit) => ({ text: `(budget: ours at most ${limit})`, ok: (value) => value <= limit });

/** Ctrl+C with no prompt after it (an endless time above), and bytes a page threw away. */
function lostLine(runs) {
  const sum = (name, pick) => runs[name].reduce((total, run) => total + pick(run), 0);
  const of = (name) => `${sum(name, (run) => run.lost)} of ${sum(name, (run) => run.interrupts.length)}`;
  const mib = (name) => (sum(name, (run) => run.discarded) / MIB).toFixed(1);
  console.log(
    `${`  prompts never shown (within ${INTERRUPT_TIMEOUT / 1000} s)`.padEnd(44)} ours ${of('ours').padStart(9)}        floor ${of('bare').padStart(9)}        ` +
      `(MiB the page threw away: ours ${mib('ours')}, floor ${mib('bare')}) ${sum('ours', (run) => run.lost) ? 'LOST PROMPTS' : 'OK'}`,
  );
}

function printFigures(results, streams, desktop, stream) {
  const of = (name, pick) => median(results[name].map(pick));
  console.log(`\nmedians over ${ROUNDS} interleaved rounds; floor: the bare terminal page fed raw by a minimal server`);
  if (PARTS.has('terminal')) printTerminalFigures(results, of);
  if (PARTS.has('stream')) printStreamFigures(streams, stream);
  if (PARTS.has('desktop')) printDesktopFigures(desktop, stream);
}

function printTerminalFigures(results, of) {
  line(`seq 1 ${SEQ_LAST} to the last line`, 's', of('ours', (run) => run.seq / 1000), of('bare', (run) => run.seq / 1000), ratioAtMost(1.5));
  const keys = (name) => results[name].flatMap((run) => run.interrupts);
  line('Ctrl+C during yes to the prompt, p50', 'ms', percentile(keys('ours'), 50), percentile(keys('bare'), 50), null);
  line('Ctrl+C during yes to the prompt, p99', 'ms', percentile(keys('ours'), 99), percentile(keys('bare'), 99), valueBelow(1000, 'ms'));
  lostLine(results);
  const yesMib = YES_BYTES / MIB;
  line(`yes | head -c ${yesMib} MiB: wire bytes per output byte`, 'B/B', of('ours', (run) => run.yes.wire / YES_BYTES), of('bare', (run) => run.yes.wire / YES_BYTES), valueAtMost(0.5));
  line('  its time', 's', of('ours', (run) => run.yes.ms / 1000), of('bare', (run) => run.yes.ms / 1000), null);
  line('  browser CPU per MiB', 's/MiB', of('ours', (run) => run.yes.browser / yesMib), of('bare', (run) => run.yes.browser / yesMib), null);
  line('  host CPU per MiB', 's/MiB', of('ours', (run) => run.yes.host / yesMib), of('bare', (run) => run.yes.host / yesMib), null);
  line('1 MiB line without a line feed', 's', of('ours', (run) => run.line / 1000), of('bare', (run) => run.line / 1000), null);
}

function printStreamFigures(streams, stream) {
  const streamMib = stream.bytes / MIB;
  for (const size of SIZES) {
    const runs = streams[size.name];
    const shown = runs.ours[0]?.size?.join('x') ?? '?';
    const streamOf = (name, pick) => median(runs[name].map(pick));
    line(`${STREAM_MIB} MiB stream at ${shown} (asked ${size.name}), time`, 's', streamOf('ours', (run) => run.ms / 1000), streamOf('bare', (run) => run.ms / 1000), ratioAtMost(1.0));
    line('  browser + host CPU per MiB', 's/MiB', streamOf('ours', (run) => (run.browser + run.host) / streamMib), streamOf('bare', (run) => (run.browser + run.host) / streamMib), ratioAtMost(1.1));
    line('  browser CPU per MiB', 's/MiB', streamOf('ours', (run) => run.browser / streamMib), streamOf('bare', (run) => run.browser / streamMib), null);
    line('  host CPU per MiB', 's/MiB', streamOf('ours', (run) => run.host / streamMib), streamOf('bare', (run) => run.host / streamMib), null);
    line('  wire bytes per output byte', 'B/B', streamOf('ours', (run) => run.wire / stream.bytes), streamOf('bare', (run) => run.wire / stream.bytes), null);
  }
}

function printDesktopFigures(desktop, stream) {
  const of = (name, pick) => median(desktop[name].map(pick));
  const streamMib = stream.bytes / MIB;
  console.log(
    `desktop window: quorvex-terminal at ${DESKTOP_WINDOW.join('x')} (${desktop.ours[0]?.size?.join('x') ?? '?'}) against MiniBrowser ` +
      'showing the bare page at the same terminal size; CPU of each window\'s UI process and every WebKit process under it',
  );
  line(`seq 1 ${SEQ_LAST} to the last line`, 's', of('ours', (run) => run.seq / 1000), of('bare', (run) => run.seq / 1000), ratioAtMost(1.5));
  const keys = (name) => desktop[name].flatMap((run) => run.interrupts);
  line('Ctrl+C during yes to the prompt, p50', 'ms', percentile(keys('ours'), 50), percentile(keys('bare'), 50), null);
  line('Ctrl+C during yes to the prompt, p99', 'ms', percentile(keys('ours'), 99), percentile(keys('bare'), 99), valueBelow(1000, 'ms'));
  lostLine(desktop);
  line(`${STREAM_MIB} MiB stream, time`, 's', of('ours', (run) => run.stream.ms / 1000), of('bare', (run) => run.stream.ms / 1000), ratioAtMost(1.0));
  line('  window + host CPU per MiB', 's/MiB', of('ours', (run) => (run.stream.browser + run.stream.host) / streamMib), of('bare', (run) => (run.stream.browser + run.stream.host) / streamMib), ratioAtMost(1.1));
  line('  window CPU per MiB', 's/MiB', of('ours', (run) => run.stream.browser / streamMib), of('bare', (run) => run.stream.browser / streamMib), null);
  line('  host CPU per MiB', 's/MiB', of('ours', (run) => run.stream.host / streamMib), of('bare', (run) => run.stream.host / streamMib), null);
  line('  wire bytes per output byte', 'B/B', of('ours', (run) => run.stream.wire / stream.bytes), of('bare', (run) => run.stream.wire / stream.bytes), null);
}

/** A round's Ctrl+C times, the prompts lost and the bytes the page threw away. */
const interruptText = (run) =>
  `${run.interrupts.map((ms) => (ms === Infinity ? 'never' : ms.toFixed(0))).join(' ')} ms` +
  (run.discarded ? ` (page threw away ${(run.discarded / MIB).toFixed(1)} MiB)` : '');

// ---- Main ----------------------------------------------------------------------------------

async function main() {
  if (!existsSync(DEVHOST)) throw new Error(`no reference host at ${DEVHOST}: run scripts/build`);
  if (!existsSync(join(SERVED, 'app', 'index.html'))) throw new Error(`no client in ${SERVED}: run scripts/build`);
  if (PARTS.has('desktop')) checkDesktopPrograms();
  // The desktop application's page gets this observer through the page probe.
  const probe = PARTS.has('desktop') ? probeScript(here('../output/observer.js'), 'output-observer.js') : null;
  const tree = servedTree();
  const stream = { ...streamFile(), bytes: STREAM_MIB * MIB };
  const lineFile = join(scratch, 'line.txt');
  writeFileSync(lineFile, 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(Math.ceil(MIB / 36)).slice(0, MIB));
  const origin = await startHost(tree);
  const host = processes().find((each) => readFileSync(`/proc/${each.pid}/cmdline`, 'utf8').startsWith(DEVHOST) && each.ppid === process.pid);
  const raw = await startRawServer();
  const display = await startDisplay('2600x1700x24');
  const contenders = {
    ours: { name: 'ours', origin, port: Number(new URL(origin).port), hostPids: () => [host.pid] },
    bare: {
      name: 'bare',
      origin: raw.origin,
      port: Number(new URL(raw.origin).port),
      // The server and the `script` processes holding its PTYs.
      hostPids: (list) => [raw.child.pid, ...list.filter((each) => each.ppid === raw.child.pid).map((each) => each.pid)],
    },
  };
  const windows = {};
  for (const size of PARTS.has('stream') ? SIZES : []) {
    windows[size.name] = await windowFor(display, contenders.ours, size);
    console.log(`stream size ${size.name}: our client shows ${windows[size.name].size.join('x')} in a ${windows[size.name].window.join('x')} window`);
  }
  const results = { ours: [], bare: [] };
  const streams = Object.fromEntries(SIZES.map((size) => [size.name, { ours: [], bare: [] }]));
  const desktop = { ours: [], bare: [] };
  // The terminal size our application takes in its window, for MiniBrowser's bare page: ours
  // goes first in the first round.
  let desktopSize = null;
  for (let round = 0; round < ROUNDS; round += 1) {
    const order = round % 2 === 0 ? ['ours', 'bare'] : ['bare', 'ours'];
    for (const name of order) {
      const run = PARTS.has('terminal') ? await runDesktopWindow(display, contenders[name], { line: lineFile }) : null;
      if (run) results[name].push(run);
      if (run) console.log(
        `round ${round + 1} ${name}: ${run.size.join('x')}, seq ${(run.seq / 1000).toFixed(2)} s, Ctrl+C ${interruptText(run)}, ` +
          `yes ${(run.yes.ms / 1000).toFixed(2)} s wire ${(run.yes.wire / YES_BYTES).toFixed(2)} B/B CPU browser ${run.yes.browser.toFixed(2)} host ${run.yes.host.toFixed(2)} s, line ${(run.line / 1000).toFixed(2)} s`,
      );
      for (const size of PARTS.has('stream') ? SIZES : []) {
        const shown = windows[size.name];
        const result = await runStream(display, contenders[name], shown.window, name === 'bare' ? shown.size : null, stream);
        streams[size.name][name].push(result);
        console.log(
          `round ${round + 1} ${name}: stream at ${result.size.join('x')} ${(result.ms / 1000).toFixed(2)} s, CPU browser ${result.browser.toFixed(2)} ` +
            `(${Object.entries(result.kinds).filter(([, cpu]) => cpu >= 0.01).map(([kind, cpu]) => `${kind} ${cpu.toFixed(2)}`).join(', ')}) host ${result.host.toFixed(2)} s, wire ${(result.wire / stream.bytes).toFixed(2)} B/B`,
        );
      }
      if (PARTS.has('desktop')) {
        const result = await runDesktopPart(display, contenders[name], desktopSize, stream, probe, `round${round + 1}-${name}-desktop`);
        if (name === 'ours') desktopSize ??= result.size;
        desktop[name].push(result);
        const kinds = Object.entries(result.stream.kinds).filter(([, cpu]) => cpu >= 0.01).map(([kind, cpu]) => `${kind} ${cpu.toFixed(2)}`).join(', ');
        console.log(
          `round ${round + 1} ${name} desktop window: ${result.size.join('x')}, seq ${(result.seq / 1000).toFixed(2)} s, Ctrl+C ${interruptText(result)}, ` +
            `stream ${(result.stream.ms / 1000).toFixed(2)} s, CPU window ${result.stream.browser.toFixed(2)} (${kinds}) host ${result.stream.host.toFixed(2)} s, wire ${(result.stream.wire / stream.bytes).toFixed(2)} B/B`,
        );
      }
    }
  }
  printFigures(results, streams, desktop, stream);
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(error);
    process.exit(1);
  },
);
