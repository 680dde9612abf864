/* global process, console, URL, setTimeout, clearTimeout, fetch */
// The pieces both halves of the speed benchmark share (browser pages in run.mjs, desktop windows
// in desktop.mjs): the scratch folder and the processes started in it, the served tree with the
// observer, the coloured stream, the reference host, the private X display, and reading the
// figures each page writes to its window title.
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, unlinkSync, writeFileSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const here = (relative) => fileURLToPath(new URL(relative, import.meta.url));
export const top = here('../../../');
export const DEVHOST = process.env.QUORVEX_DEVHOST ?? join(top, 'build/cmake/devhost/quorvex-devhost');
export const SERVED = process.env.QUORVEX_SERVED_DIR ?? join(top, 'build/served');
export const ROUNDS = Number(process.env.ROUNDS ?? 5);
export const STREAM_MIB = Number(process.env.STREAM_MIB ?? 32);
const STREAM_BYTES = STREAM_MIB * 1024 * 1024;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Lower case only: the shell command that streams names a file in it, typed as key events.
export const scratch = join(tmpdir(), `quorvex-speed-${Math.random().toString(36).slice(2, 10)}`);
mkdirSync(scratch);
const children = [];
// Children started detached: each leads a process group of its own (a browser and its helpers).
const groupLeaders = new Set();
const stopAll = () => {
  for (const child of children.reverse()) {
    try {
      if (groupLeaders.has(child)) process.kill(-child.pid, 'SIGTERM');
      else child.kill('SIGTERM');
    } catch {
      // already gone
    }
  }
  rmSync(scratch, { recursive: true, force: true });
};
process.on('exit', stopAll);
process.on('SIGINT', () => process.exit(130));
process.on('SIGTERM', () => process.exit(143));

export function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  // The end of what it writes to its error stream, for a report when it fails. Both streams are
  // read, so that a full pipe never stops a program that writes much.
  child.stdout.resume();
  child.errorTail = '';
  child.stderr.on('data', (chunk) => {
    child.errorTail = (child.errorTail + chunk.toString()).slice(-2000);
  });
  if (options.detached) groupLeaders.add(child);
  children.push(child);
  return child;
}

/** Ends a detached child's whole process group and waits for the child itself to exit. */
export async function stopGroup(child) {
  const exited = new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('exit', resolve)));
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
  await exited;
  const at = children.indexOf(child);
  if (at >= 0) children.splice(at, 1);
  groupLeaders.delete(child);
}

// ---- The served tree: the client's, plus the bare page and the observer ----------------------

export function servedTree() {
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

export function streamFile() {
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

/** Whether a page's stream report matches the stream, character for character. */
export const streamIsExact = (report, stream) => report.length === stream.length && report.hash === stream.hash;

/**
 * Types the shell command that streams the file between the observer's markers, then Return
 * as a key of its own (in a GTK window, xdotool types a line feed as a key no page reads as Enter).
 */
export function typeStreamCommand(display, stream) {
  xdotool(display, ['type', '--delay', '20', `clear; printf '@@q%s@@\\n' start; cat ${stream.file}; printf '@@q%s@@\\n' end`]);
  xdotool(display, ['key', 'Return']);
}

// ---- The host ------------------------------------------------------------------------------

export async function startHost(tree) {
  const home = join(scratch, 'home');
  mkdirSync(home, { recursive: true });
  const shell = join(scratch, 'shell');
  writeFileSync(shell, "#!/bin/sh\nPS1='READY$ ' exec /bin/bash --noprofile --norc\n");
  chmodSync(shell, 0o755);
  // One pairing window for the whole run, pairing every contender anew (a run outlasts the
  // default ten minutes and pairs far more than the default one device).
  // HOST_ARGS: more options for the host, separated by spaces (say, `--output-window 262144`).
  const extra = (process.env.HOST_ARGS ?? '').split(' ').filter(Boolean);
  const args = ['--port', '0', '--state-dir', join(scratch, 'state'), '--served', tree, '--shell', shell, '--pairing-ttl', '86400', '--pairing-devices', '1000', ...extra];
  const child = start(DEVHOST, args, {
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

export async function pairingCode(origin) {
  const reply = await fetch(`${origin}/pairing-qr`);
  const link = reply.headers.get('X-QUORVEX-PAIR-URL');
  if (!link) throw new Error(`no pairing link from the host (${reply.status})`);
  return link.slice(link.indexOf('#pair=') + '#pair='.length);
}

// ---- The display and the pages' reports ----------------------------------------------------

let displayServer = null;

/** Whether the display server still runs, and if not, how it ended and what it said last. */
export function displayServerState() {
  if (!displayServer) return 'no display server';
  if (displayServer.exitCode === null && displayServer.signalCode === null) return 'the display server runs';
  return `the display server ended (${displayServer.exitCode ?? displayServer.signalCode}); its error stream ended with:\n${displayServer.errorTail}`;
}

export async function startDisplay(screen = '1280x800x24') {
  for (let attempt = 0; attempt < 20; attempt += 1) {
    const number = 400 + Math.floor(Math.random() * 500);
    if (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) continue;
    // -noreset: the server keeps running as it is when its last client leaves (between two
    // contenders), rather than starting over while the next one connects.
    const child = start('Xvfb', [`:${number}`, '-nolisten', 'tcp', '-noreset', '-screen', '0', screen]);
    for (let wait = 0; wait < 50; wait += 1) {
      if (existsSync(`/tmp/.X11-unix/X${number}`)) {
        displayServer = child;
        return `:${number}`;
      }
      if (child.exitCode !== null) break;
      await sleep(100);
    }
  }
  throw new Error('no X display');
}

export function xdotool(display, args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' }).trim();
}

/** The first visible window whose name matches, or '' when there is none (yet). */
export function findWindow(display, args) {
  try {
    return xdotool(display, ['search', '--onlyvisible', ...args]).split('\n')[0];
  } catch {
    return '';
  }
}

/** Waits until no window matches, so the next contender's search cannot find an old one. */
/**
 * Opens `url` in Debian's Chromium as an application window of the given size on `display`, with a
 * fresh profile under the scratch folder, and waits up to 30 s for its window ('' if none showed).
 * The caller stops `browser` and removes `profile`.
 */
export async function openChromiumApp(display, url, windowSize) {
  const profile = mkdtempSync(join(scratch, 'profile-'));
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
    `--window-size=${windowSize[0]},${windowSize[1]}`,
    `--app=${url}`,
  ], { env: { ...process.env, DISPLAY: display }, detached: true });
  let window = '';
  for (let wait = 0; wait < 300 && !window; wait += 1) {
    window = findWindow(display, ['--name', '^QB ']);
    if (!window) await sleep(100);
  }
  return { browser, window, profile };
}

export async function waitForNoWindow(display, args) {
  for (let wait = 0; wait < 100; wait += 1) {
    try {
      xdotool(display, ['search', ...args]);
    } catch {
      return;
    }
    await sleep(100);
  }
}

export async function readReport(display, window) {
  const title = xdotool(display, ['getwindowname', window]);
  const at = title.indexOf('QB {');
  if (at < 0) return null;
  const end = title.lastIndexOf('}');
  return JSON.parse(title.slice(at + 3, end + 1));
}

export async function waitFor(display, window, what, test, timeoutMs) {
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

// ---- Figures -------------------------------------------------------------------------------

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

export const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

/**
 * Prints one figure with its floor, the ratio and the budget (null: a figure shown for reference,
 * with no budget); nothing is asserted.
 */
export function figure(name, unit, oursValue, floorValue, budget, higherIsBetter) {
  const ratio = oursValue / floorValue;
  const ok = higherIsBetter ? ratio >= budget : ratio <= budget;
  const verdict = budget === null ? '(no budget)' : `(budget ${higherIsBetter ? '>=' : '<='} ${budget}) ${ok ? 'OK' : 'OVER BUDGET'}`;
  console.log(
    `${name.padEnd(40)} ours ${oursValue.toFixed(1).padStart(9)} ${unit.padEnd(5)} floor ${floorValue.toFixed(1).padStart(9)} ${unit.padEnd(5)} ` +
      `ratio ${ratio.toFixed(2)} ${verdict}`,
  );
}
