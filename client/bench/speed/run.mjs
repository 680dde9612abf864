/* global process, console, URL, setTimeout, clearTimeout, fetch */
// Speed as a user gets it, our client against a bare terminal page, side by side in Debian's
// Chromium under a private X display, both served and fed by one real reference host running a
// real shell in a PTY. No debugger is attached: each page times itself (bench-observer.js, added
// to a copy of the served tree) and reports through its window title; keys are real X key events
// (xdotool). Rounds are interleaved (the order alternates), each contender in a fresh browser
// profile. Figures: time and bytes to a working terminal, key -> echo p50/p99 for 200 keys typed
// into `cat`, and a 32 MiB coloured stream `cat` from the shell to the screen, checked byte for
// byte at the page. Printed with the floor and the ratio; nothing is asserted.
//   ROUNDS (default 5), QUORVEX_DEVHOST, QUORVEX_SERVED_DIR, STREAM_MIB (default 32)
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync, mkdirSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';


const here = (relative) => fileURLToPath(new URL(relative, import.meta.url));
const top = here('../../../');
const DEVHOST = process.env.QUORVEX_DEVHOST ?? join(top, 'build/cmake/devhost/quorvex-devhost');
const SERVED = process.env.QUORVEX_SERVED_DIR ?? join(top, 'build/served');
const ROUNDS = Number(process.env.ROUNDS ?? 5);
const STREAM_BYTES = Number(process.env.STREAM_MIB ?? 32) * 1024 * 1024;
const KEY_LINES = 10;
const KEYS_PER_LINE = 20;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Lower case only: the shell command that streams names a file in it, typed as key events.
const scratch = join(tmpdir(), `quorvex-speed-${Math.random().toString(36).slice(2, 10)}`);
mkdirSync(scratch);
const children = [];
const stopAll = () => {
  for (const child of children.reverse()) {
    try {
      child.kill('SIGTERM');
    } catch {
      // already gone
    }
  }
  rmSync(scratch, { recursive: true, force: true });
};
process.on('exit', stopAll);
process.on('SIGINT', () => process.exit(130));

function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  children.push(child);
  return child;
}

// ---- The served tree: the client's, plus the bare page and the observer ----------------------

function servedTree() {
  const tree = join(scratch, 'served');
  cpSync(SERVED, tree, { recursive: true });
  const bare = join(scratch, 'bare');
  execFileSync('npx', ['vite', 'build', '-c', here('vite.bare.config.ts')], {
    cwd: here('../..'),
    env: { ...process.env, QUORVEX_BARE_DIR: bare },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  cpSync(bare, join(tree, 'bench-bare'), { recursive: true });
  cpSync(here('observer.js'), join(tree, 'bench-observer.js'));
  for (const page of ['app/index.html', 'bench-bare/index.html']) {
    const file = join(tree, page);
    const html = readFileSync(file, 'utf8').replace('<head>', '<head>\n<script src="/bench-observer.js"></script>');
    writeFileSync(file, html);
    // The compressed copies are of the page without the observer.
    for (const suffix of ['.br', '.gz']) if (existsSync(file + suffix)) unlinkSync(file + suffix);
  }
  return tree;
}

// ---- The stream ----------------------------------------------------------------------------

function fnv(text) {
  let hash = 0x811c9dc5;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash.toString(16);
}

function streamFile() {
  const words = ['src', 'build', 'test', 'index', 'client', 'terminal', 'render', 'store', 'link', 'theme', 'main', 'util'];
  const colours = ['\x1b[32m', '\x1b[33m', '\x1b[34m', '\x1b[36m', '\x1b[1;31m', '\x1b[2m', '\x1b[38;5;208m', '\x1b[38;2;57;255;136m'];
  const lines = [];
  let size = 0;
  for (let line = 0; size < STREAM_BYTES; line += 1) {
    const word = (offset) => words[(line * 7 + offset) % words.length];
    const text =
      `${colours[line % colours.length]}${line % 5 === 0 ? 'PASS' : 'ok'}\x1b[0m ` +
      `${word(1)}/${word(2)}/${word(3)}_${line}.ts \x1b[2m(${line % 997}ms)\x1b[0m ` +
      `${word(4)} ${word(5)} ${word(6)} lorem ipsum dolor sit amet ${line.toString(16)}\n`;
    lines.push(text);
    size += text.length;
  }
  const content = lines.join('').slice(0, STREAM_BYTES - 1) + '\n';
  const file = join(scratch, 'stream.txt');
  writeFileSync(file, content);
  // The terminal side turns every line feed into carriage return and line feed.
  const seen = content.replaceAll('\n', '\r\n');
  return { file, length: seen.length, hash: fnv(seen) };
}

// ---- The host ------------------------------------------------------------------------------

async function startHost(tree) {
  const home = join(scratch, 'home');
  mkdirSync(home, { recursive: true });
  const shell = join(scratch, 'shell');
  writeFileSync(shell, "#!/bin/sh\nPS1='READY$ ' exec /bin/bash --noprofile --norc\n");
  chmodSync(shell, 0o755);
  const child = start(DEVHOST, ['--port', '0', '--state-dir', join(scratch, 'state'), '--served', tree, '--shell', shell], {
    env: { ...process.env, HOME: home, XDG_STATE_HOME: join(scratch, 'xdg') },
    cwd: scratch,
  });
  let stdout = '';
  return await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the host did not start')), 20_000);
    child.on('exit', (code) => reject(new Error(`the host exited with ${code}`)));
    child.stdout.on('data', (chunk) => {
      stdout += chunk.toString();
      const listening = /Listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(stdout);
      if (listening) {
        clearTimeout(timer);
        resolve(listening[1]);
      }
    });
  });
}

async function pairingCode(origin) {
  const reply = await fetch(`${origin}/pairing-qr`);
  const link = reply.headers.get('X-QUORVEX-PAIR-URL');
  if (!link) throw new Error(`no pairing link from the host (${reply.status})`);
  return link.slice(link.indexOf('#pair=') + '#pair='.length);
}

// ---- The display and the browser -----------------------------------------------------------

async function startDisplay() {
  for (let attempt = 0; attempt < 20; attempt += 1) {
    const number = 400 + Math.floor(Math.random() * 500);
    if (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) continue;
    const child = start('Xvfb', [`:${number}`, '-nolisten', 'tcp', '-screen', '0', '1280x800x24']);
    for (let wait = 0; wait < 50; wait += 1) {
      if (existsSync(`/tmp/.X11-unix/X${number}`)) return `:${number}`;
      if (child.exitCode !== null) break;
      await sleep(100);
    }
  }
  throw new Error('no X display');
}

function xdotool(display, args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' }).trim();
}

async function readReport(display, window) {
  const title = xdotool(display, ['getwindowname', window]);
  const at = title.indexOf('QB {');
  if (at < 0) return null;
  const end = title.lastIndexOf('}');
  return JSON.parse(title.slice(at + 3, end + 1));
}

async function waitFor(display, window, what, test, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const report = await readReport(display, window).catch(() => null);
    if (report && test(report)) return report;
    await sleep(100);
  }
  const last = await readReport(display, window).catch(() => null);
  if (process.env.SPEED_SHOT) execFileSync('import', ['-window', 'root', process.env.SPEED_SHOT], { env: { ...process.env, DISPLAY: display } });
  throw new Error(`timed out waiting for ${what}; last report ${JSON.stringify(last)?.slice(0, 400)}`);
}

async function runContender(display, origin, path, stream) {
  const profile = mkdtempSync(join(scratch, 'profile-'));
  const url = `${origin}${path}#pair=${await pairingCode(origin)}`;
  const browser = start('/usr/bin/chromium', [
    '--no-sandbox',
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-extensions',
    '--disable-background-networking',
    '--disable-component-update',
    '--password-store=basic',
    // No bars or permission bubbles over the page: they would take the keys.
    '--test-type',
    '--deny-permission-prompts',
    `--user-data-dir=${profile}`,
    '--window-position=0,0',
    '--window-size=1024,700',
    `--app=${url}`,
  ], { env: { ...process.env, DISPLAY: display }, detached: true });
  try {
    let window = '';
    for (let wait = 0; wait < 300 && !window; wait += 1) {
      try {
        window = xdotool(display, ['search', '--onlyvisible', '--name', '^QB ']).split('\n')[0];
      } catch {
        await sleep(100);
      }
    }
    if (!window) throw new Error('no browser window');
    const ready = await waitFor(display, window, 'a working terminal', (report) => report.ready !== null, 60_000);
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
    xdotool(display, ['type', '--delay', '20', `clear; printf '@@q%s@@\\n' start; cat ${stream.file}; printf '@@q%s@@\\n' end\n`]);
    const done = await waitFor(display, window, 'the end of the stream', (report) => report.stream !== null, 180_000);
    return { ready: ready.ready, bytes: ready.bytes, keys: typed.keys.slice(3, 3 + timed), stream: done.stream };
  } finally {
    // The browser and its helper processes (its own process group), and its window gone.
    const exited = new Promise((resolve) => (browser.exitCode !== null ? resolve() : browser.once('exit', resolve)));
    try {
      process.kill(-browser.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    await exited;
    for (let wait = 0; wait < 100; wait += 1) {
      try {
        xdotool(display, ['search', '--name', '^QB ']);
      } catch {
        break;
      }
      await sleep(100);
    }
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

// ---- Figures -------------------------------------------------------------------------------

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

async function main() {
  if (!existsSync(DEVHOST)) throw new Error(`no reference host at ${DEVHOST}: run scripts/build`);
  if (!existsSync(join(SERVED, 'app', 'index.html'))) throw new Error(`no client in ${SERVED}: run scripts/build`);
  const tree = servedTree();
  const stream = streamFile();
  const origin = await startHost(tree);
  const display = await startDisplay();
  const contenders = { ours: '/app/', bare: '/bench-bare/' };
  const results = { ours: [], bare: [] };
  for (let round = 0; round < ROUNDS; round += 1) {
    const order = round % 2 === 0 ? ['ours', 'bare'] : ['bare', 'ours'];
    for (const name of order) {
      const result = await runContender(display, origin, contenders[name], stream);
      const exact = result.stream.length === stream.length && result.stream.hash === stream.hash;
      results[name].push({ ...result, exact });
      console.log(
        `round ${round + 1} ${name.padEnd(4)}: ready ${result.ready.toFixed(0)} ms, ${result.bytes} B, ` +
          `keys p50 ${median(result.keys).toFixed(1)} ms, stream ${(result.stream.ms / 1000).toFixed(2)} s ` +
          `${exact ? 'byte-exact' : `NOT EXACT (${result.stream.length} of ${stream.length} chars)`}`,
      );
    }
  }

  const mbps = (run) => stream.length / 1e6 / (run.stream.ms / 1000);
  const figure = (name, unit, oursValue, floorValue, budget, higherIsBetter) => {
    const ratio = oursValue / floorValue;
    const ok = higherIsBetter ? ratio >= budget : ratio <= budget;
    console.log(
      `${name.padEnd(34)} ours ${oursValue.toFixed(1).padStart(9)} ${unit.padEnd(5)} floor ${floorValue.toFixed(1).padStart(9)} ${unit.padEnd(5)} ` +
        `ratio ${ratio.toFixed(2)} (budget ${higherIsBetter ? '>=' : '<='} ${budget}) ${ok ? 'OK' : 'OVER BUDGET'}`,
    );
  };
  const keys = (name) => results[name].flatMap((run) => run.keys);
  console.log(`\nmedians over ${ROUNDS} interleaved rounds (floor: the bare page on the same host)`);
  figure('32 MiB stream to the screen', 'MB/s', median(results.ours.map(mbps)), median(results.bare.map(mbps)), 0.9, true);
  figure('key -> echo p50 (200 keys a round)', 'ms', percentile(keys('ours'), 50), percentile(keys('bare'), 50), 1.2, false);
  figure('key -> echo p99', 'ms', percentile(keys('ours'), 99), percentile(keys('bare'), 99), 1.2, false);
  figure('bytes to a working terminal', 'KB', median(results.ours.map((run) => run.bytes)) / 1024, median(results.bare.map((run) => run.bytes)) / 1024, 1.5, false);
  figure('time to a working terminal', 'ms', median(results.ours.map((run) => run.ready)), median(results.bare.map((run) => run.ready)), 1.5, false);
  for (const name of ['ours', 'bare']) {
    console.log(`${name}: whole stream reaching the page ${results[name].filter((run) => run.exact).length}/${ROUNDS} byte-exact`);
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(`bench-speed: ${error.message}`);
    process.exit(1);
  },
);
