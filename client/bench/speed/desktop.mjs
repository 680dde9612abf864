/* global process */
// The desktop half of the speed benchmark: the real quorvex-terminal window against WebKitGTK's
// MiniBrowser showing the bare terminal page (the floor for the stream) and showing our client
// as served (the floor for memory: the same content in stock WebKit), all fed by the same
// reference host and shell. The heavy-output bench (../output/run.mjs) opens its desktop windows
// through openDesktopWindow too, with its own observer (probeScript).
//
// Nothing is attached to either web view while timing. MiniBrowser loads the bare page from the
// host's copy of the served tree, observer included, and shows the page's title as its window's.
// quorvex-terminal runs as shipped with a small preloaded probe (native/bench/page_probe.c) that
// adds the same observer to its page as a user script and copies the page's title to the window;
// the application opens on its client page from a pairing link, and the observer presses
// "Parear" on the confirmation. Each run starts from empty data and cache folders.
//
// Figures per run: time from launch to the shell's prompt on screen (the page's time origin plus
// its ready time, against the launch); resident (RSS) and proportional (PSS) memory of the UI
// process and every WebKit process under it, from /proc/PID/smaps_rollup, once the terminal has
// settled and again after the stream (the lowest of several readings); and the 32 MiB stream, checked byte for byte at the page.
//   QUORVEX_BINARY, QUORVEX_PAGE_PROBE, QUORVEX_MINIBROWSER: what is run
//   SPEED_APP_VARIANTS: extra application runs with other WebKit memory settings, interleaved with
//     the others, as "NAME:VAR=VALUE VAR=VALUE;NAME:...", where VAR is one of the probe's
//     QUORVEX_PROBE_CACHE_MODEL and QUORVEX_PROBE_MEMORY_PRESSURE (see page_probe.c), or any
//     other variable of the environment (JSC_forceRAMSize, say)
//   SPEED_STREAM_SETTLE_MS: the wait before the memory readings after the stream (default 2000)
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  displayServerState,
  findWindow,
  here,
  pairingCode,
  scratch,
  sleep,
  start,
  stopGroup,
  top,
  typeStreamCommand,
  waitFor,
  waitForNoWindow,
  xdotool,
} from './harness.mjs';

const APP = process.env.QUORVEX_BINARY ?? join(top, 'build/cmake/native/quorvex-terminal');
const PROBE = process.env.QUORVEX_PAGE_PROBE ?? join(top, 'build/cmake/native/bench/quorvex-page-probe.so');
const MINIBROWSER = process.env.QUORVEX_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
// The page area both windows get: the size of the browser half's window.
const WIDTH = 1024;
const HEIGHT = 700;
// Memory is read after the page has settled (fonts, the first frames), every half second for a
// few seconds, keeping the lowest reading: a collection that is merely due counts against no one.
const SETTLE_MS = 2000;
// After the stream, SPEED_STREAM_SETTLE_MS (default the same 2 s): a longer wait shows what the
// windows hold once the stream's JavaScript garbage has been collected.
const STREAM_SETTLE_MS = Number(process.env.SPEED_STREAM_SETTLE_MS ?? SETTLE_MS);
const SAMPLE_MS = 500;
const SAMPLES = 8;

// The application has no button to press for this in the page: the observer presses it.
const CONFIRM_PAIRING = `
(() => {
  const press = () => {
    const box = document.querySelector('[data-testid="pair-link-confirm"]');
    const button = box && [...box.querySelectorAll('[role="button"]')].find((each) => each.textContent.trim() === 'Parear');
    if (button) button.click();
    return Boolean(button);
  };
  document.addEventListener('DOMContentLoaded', () => {
    const watch = new MutationObserver(() => {
      if (press()) watch.disconnect();
    });
    watch.observe(document.body, { childList: true, subtree: true });
  });
})();
`;

/**
 * Writes the script the page probe adds to the application's page: an observer (a file of the
 * benchmark's) followed by the press on the pairing confirmation. Gives its path, for
 * QUORVEX_PROBE_SCRIPT.
 */
export function probeScript(observer, name) {
  const script = join(scratch, name);
  writeFileSync(script, readFileSync(observer, 'utf8') + CONFIRM_PAIRING);
  return script;
}

/** Throws unless the application, the page probe and MiniBrowser are built and installed. */
export function checkDesktopPrograms() {
  for (const [what, path] of [['quorvex-terminal', APP], ['the page probe', PROBE], ['MiniBrowser', MINIBROWSER]]) {
    if (!existsSync(path)) throw new Error(`no ${what} at ${path}: run scripts/build`);
  }
}

/** The desktop contenders: the application (and its variants, if any) and MiniBrowser. */
export function desktopContenders() {
  checkDesktopPrograms();
  const script = probeScript(here('observer.js'), 'desktop-observer.js');
  const contenders = { app: { kind: 'app', env: { QUORVEX_PROBE_SCRIPT: script } } };
  for (const variant of (process.env.SPEED_APP_VARIANTS ?? '').split(';').filter(Boolean)) {
    const colon = variant.indexOf(':');
    const env = { QUORVEX_PROBE_SCRIPT: script };
    for (const pair of variant.slice(colon + 1).trim().split(/\s+/)) {
      const equals = pair.indexOf('=');
      env[pair.slice(0, equals)] = pair.slice(equals + 1);
    }
    contenders[`app:${variant.slice(0, colon)}`] = { kind: 'app', env };
  }
  // MiniBrowser twice: with the bare page (the floor for the stream) and with our client as
  // served (the floor for memory: what WebKit takes for the same content at its own settings).
  contenders.minibrowser = { kind: 'minibrowser', env: {}, path: '/bench-bare/' };
  contenders['minibrowser:client'] = { kind: 'minibrowser', env: {}, path: '/app/' };
  return contenders;
}

// The renderer the application picks for itself on a machine without a render node; MiniBrowser
// gets the same so both draw the same way.
function rendererEnv() {
  let renderNode = false;
  try {
    renderNode = readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
  } catch {
    // no /dev/dri
  }
  return renderNode || process.env.WEBKIT_DISABLE_DMABUF_RENDERER ? {} : { WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
}

// ---- Memory --------------------------------------------------------------------------------

function processTree(root) {
  const children = new Map();
  const names = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      names.set(Number(entry), stat.slice(stat.indexOf('(') + 1, close));
      const parent = Number(stat.slice(close + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const found = [root];
  for (let index = 0; index < found.length; index += 1) found.push(...(children.get(found[index]) ?? []));
  return found.map((pid) => ({ pid, name: names.get(pid) ?? '' }));
}

/**
 * KiB of PSS and RSS of a process and everything under it; `webPss`: the web processes alone;
 * `byName`: PSS by process name.
 */
function memoryOf(root) {
  const total = { pss: 0, rss: 0, webPss: 0, processes: 0, byName: {} };
  for (const { pid, name } of processTree(root)) {
    let rollup;
    try {
      rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    } catch {
      continue;
    }
    const field = (label) => Number(new RegExp(`^${label}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
    total.pss += field('Pss');
    total.rss += field('Rss');
    if (name.startsWith('WebKitWebProces')) total.webPss += field('Pss');
    total.byName[name] = (total.byName[name] ?? 0) + field('Pss');
    total.processes += 1;
  }
  return total;
}

async function settledMemory(root, settleMs = SETTLE_MS) {
  await sleep(settleMs);
  let lowest = null;
  for (let sample = 0; sample < SAMPLES; sample += 1) {
    if (sample) await sleep(SAMPLE_MS);
    const memory = memoryOf(root);
    if (lowest === null || memory.pss < lowest.pss) lowest = memory;
  }
  return lowest;
}

// ---- One run -------------------------------------------------------------------------------

/** The page area of MiniBrowser's window falls short of the window by its tool bar: measured once. */
let minibrowserChrome = null;

async function measureMinibrowserChrome(display, env) {
  const page = "data:text/html,<script>setInterval(() => { document.title = 'QB-size ' + innerHeight; }, 50)</script>";
  const browser = start(MINIBROWSER, [page], { env, detached: true });
  try {
    let window = '';
    for (let wait = 0; wait < 600 && !window; wait += 1) {
      window = findWindow(display, ['--pid', String(browser.pid)]);
      if (!window) await sleep(100);
    }
    if (!window) throw new Error('MiniBrowser opened no window');
    xdotool(display, ['windowsize', window, String(WIDTH), String(HEIGHT)]);
    for (let wait = 0; wait < 300; wait += 1) {
      const title = xdotool(display, ['getwindowname', window]);
      const height = /^QB-size (\d+)$/.exec(title);
      if (height && Number(height[1]) < HEIGHT) return HEIGHT - Number(height[1]);
      await sleep(100);
    }
    throw new Error('MiniBrowser did not report its page size');
  } finally {
    await stopGroup(browser);
  }
}

/** The application's address that pairs it with the host at `origin` and opens its terminal. */
export const pairingLink = (code, origin) => `quorvex:///pair?code=${encodeURIComponent(code)}&host=${encodeURIComponent(origin)}`;

/**
 * Starts the application (`kind` "app", with the page probe preloaded; `env` names its script) or
 * MiniBrowser ("minibrowser") on `address`, with empty data, cache and configuration folders, and
 * waits for its window, which it places at 0,0 with a page area of WIDTH x HEIGHT. Gives the
 * program (leading a process group of its own), the window, the launch time, the height of
 * MiniBrowser's tool bar above the page (`chrome`, 0 for the application) and `close`, which ends
 * the program, waits for its window to go and removes its folders.
 */
export async function openDesktopWindow(display, kind, address, extraEnv = {}) {
  const profile = mkdtempSync(join(scratch, 'desktop-'));
  const env = {
    ...process.env,
    ...rendererEnv(),
    DISPLAY: display,
    XDG_DATA_HOME: join(profile, 'data'),
    XDG_CACHE_HOME: join(profile, 'cache'),
    XDG_CONFIG_HOME: join(profile, 'config'),
    ...extraEnv,
  };
  let chrome = 0;
  if (kind === 'app') {
    env.LD_PRELOAD = PROBE;
  } else {
    if (minibrowserChrome === null) minibrowserChrome = await measureMinibrowserChrome(display, env);
    chrome = minibrowserChrome;
  }
  const launchedAt = Date.now();
  const program = start(kind === 'app' ? APP : MINIBROWSER, [address], { env, detached: true });
  const close = async () => {
    await stopGroup(program);
    await waitForNoWindow(display, ['--pid', String(program.pid)]);
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  };
  let window = '';
  for (let wait = 0; wait < 600 && !window; wait += 1) {
    window = findWindow(display, ['--pid', String(program.pid)]);
    if (!window) await sleep(50);
  }
  if (!window) {
    const state = program.exitCode !== null || program.signalCode !== null
      ? `it exited (${program.exitCode ?? program.signalCode})`
      : 'it is still running';
    await close();
    throw new Error(`${kind}: no window after 30 s; ${state}; its error stream ended with:\n${program.errorTail}\n${displayServerState()}`);
  }
  xdotool(display, ['windowmove', window, '0', '0']);
  xdotool(display, ['windowsize', window, String(WIDTH), String(HEIGHT + chrome)]);
  return { program, window, launchedAt, chrome, close };
}

export async function runDesktopContender(display, origin, contender, stream) {
  const code = await pairingCode(origin);
  const address = contender.kind === 'app' ? pairingLink(code, origin) : `${origin}${contender.path}#pair=${code}`;
  const { program, window, launchedAt, chrome, close } = await openDesktopWindow(display, contender.kind, address, contender.env);
  try {
    const ready = await waitFor(display, window, 'a working terminal', (report) => report.ready !== null, 90_000);
    const startMs = ready.origin + ready.ready - launchedAt;
    const readyMemory = await settledMemory(program.pid);
    xdotool(display, ['windowfocus', '--sync', window]);
    await sleep(500);
    xdotool(display, ['mousemove', '--window', window, '500', String(400 + chrome), 'click', '1']);
    await sleep(500);
    typeStreamCommand(display, stream);
    const done = await waitFor(display, window, 'the end of the stream', (report) => report.stream !== null, 180_000);
    const streamMemory = await settledMemory(program.pid, STREAM_SETTLE_MS);
    return { start: startMs, view: done.view, stream: done.stream, readyMemory, streamMemory };
  } finally {
    await close();
  }
}
