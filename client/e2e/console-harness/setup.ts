// Builds the console harness page once per test run (every Playwright worker of the run shares
// the build) and serves it from a scripted host, whose WebSocket the page then connects to.
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { expect, test, type Page } from '@playwright/test';
import { startScriptedHost, type HostConnection, type ScriptedHost } from '../support/scripted-host';

const HERE = fileURLToPath(new URL('.', import.meta.url));
const CLIENT = fileURLToPath(new URL('../..', import.meta.url));
export const HARNESS_OUT = fileURLToPath(new URL('../../../build/console-harness', import.meta.url));

// Workers are children of the one runner process, so its id names the run.
const RUN_ID = String(process.ppid);
const STAMP = `${HARNESS_OUT}/.run`;
const LOCK = `${HARNESS_OUT}.lock`;

async function stampMatches(): Promise<boolean> {
  try {
    return (await readFile(STAMP, 'utf8')) === RUN_ID;
  } catch {
    return false;
  }
}

async function buildHarness(): Promise<void> {
  const { build } = await import('vite');
  const { default: preact } = await import('@preact/preset-vite');
  await build({
    configFile: false,
    root: HERE,
    logLevel: 'warn',
    plugins: [preact()],
    resolve: { alias: { react: 'preact/compat', 'react-dom': 'preact/compat' } },
    build: { outDir: HARNESS_OUT, emptyOutDir: true, target: 'es2022', sourcemap: false },
    server: { fs: { allow: [CLIENT] } },
  });
  await writeFile(STAMP, RUN_ID);
}

/** Builds the harness unless this run already did; other workers wait for the builder. */
export async function ensureHarnessBuilt(): Promise<void> {
  for (let waited = 0; waited < 180_000; waited += 250) {
    if (await stampMatches()) return;
    try {
      await mkdir(LOCK);
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 250));
      continue;
    }
    try {
      if (!(await stampMatches())) await buildHarness();
      return;
    } finally {
      await rm(LOCK, { recursive: true, force: true });
    }
  }
  throw new Error('console harness build did not finish');
}

/** For a `beforeAll` hook: builds the harness if needed (allowing the hook the time) and serves it. */
export async function startHarnessHost(): Promise<ScriptedHost> {
  test.setTimeout(240_000);
  await ensureHarnessBuilt();
  return startScriptedHost({ root: HARNESS_OUT });
}

export interface OpenOptions {
  /** Hold the connection back until the test calls `window.connectNow()`. */
  connectLater?: boolean;
  /** Mount the screen only once the connection is up, as when opened from a live client. */
  mountConnected?: boolean;
  /** The test answers the opening handshake itself; until then the connection is not authenticated. */
  hostAuth?: boolean;
}

/** Opens a screen in the harness and, unless held back, waits for its connection to the host. */
export async function openScreen(
  page: Page,
  host: ScriptedHost,
  screen: string,
  options: OpenOptions = {},
): Promise<HostConnection | null> {
  const query = new URLSearchParams({ screen, ws: host.wsUrl });
  if (options.connectLater) query.set('connect', 'later');
  if (options.mountConnected) query.set('mount', 'connected');
  if (options.hostAuth) query.set('auth', 'host');
  const arriving = options.connectLater ? null : host.nextConnection();
  await page.goto(`${host.origin}/index.html?${query.toString()}`);
  return arriving;
}

/**
 * Installs the page's clock stopped at `start`, before the page loads: from then on timers and
 * frames move only through `page.clock.runFor`, so a 5-second wait is exactly 5 seconds.
 */
export async function installPausedClock(page: Page, start = Date.UTC(2025, 4, 1, 12, 0, 0)): Promise<number> {
  // The clock runs from `install` until `pauseAt`; on a busy machine that can take seconds, and
  // pausing at a time already passed fails. The page is not loaded yet, so no timer fires between.
  await page.clock.install({ time: start - 60_000 });
  await page.clock.pauseAt(start);
  return start;
}

/** The messages of one type the client has sent on a connection so far. */
export function sent(connection: HostConnection, type: string): Array<Record<string, unknown>> {
  return connection.received.filter((message) => message.type === type);
}

/** Waits until the client has sent `count` messages of this type. */
export async function expectSent(connection: HostConnection, type: string, count: number): Promise<void> {
  await expect.poll(() => sent(connection, type).length).toBe(count);
}

/**
 * Sends a host message and returns once the page has dispatched it and run what follows (effects
 * run after the next frame), so that clock moves that follow see its timers. With the page's
 * clock paused, `paused` lets that frame happen by moving the clock 50 ms.
 */
export async function deliver(
  page: Page,
  connection: HostConnection,
  message: { type: string } & Record<string, unknown>,
  options: { paused?: boolean } = {},
): Promise<void> {
  const before = await page.evaluate(() => window.dispatched.length);
  connection.send(message);
  await expect.poll(() => page.evaluate(() => window.dispatched.length)).toBeGreaterThan(before);
  if (options.paused) await page.clock.runFor(50);
  else await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
}
