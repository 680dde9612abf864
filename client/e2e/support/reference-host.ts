// Runs the real reference host (build/cmake/devhost/quorvex-devhost) for a browser test: a real
// daemon on a free loopback port with a state folder, a home and a plain bash of its own, serving
// the built client. Resolves once the host printed its pairing link.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, type Page } from '@playwright/test';
import { SERVED_ROOT } from './scripted-host';

export const DEVHOST =
  process.env.QUORVEX_DEVHOST ??
  fileURLToPath(new URL('../../../build/cmake/devhost/quorvex-devhost', import.meta.url));

export interface ReferenceHost {
  origin: string;
  pairingLink: string;
  /** The host's private folder, holding `state` (its data files) and `home`. */
  scratch: string;
  /** The shell's home folder (its working directory). */
  home: string;
  stateDir: string;
  /** The program the host starts for a terminal session; removable to make a spawn fail. */
  shellWrapper: string;
  stderr: () => string;
  /** Runs `quorvex-devhost ARGS --state-dir …` (alert, status…) and resolves with its output. */
  command: (args: string[]) => Promise<{ status: number | null; stdout: string }>;
  readHomeFile: (name: string) => Buffer | null;
  /** Sends a signal to the host process (SIGSTOP freezes it, SIGCONT lets it go on). */
  signal: (signal: NodeJS.Signals) => void;
  /** Ends the host process (SIGTERM) and waits for it; its folder and port stay for `start`. */
  halt: () => Promise<void>;
  /** Starts the host again after `halt`, on the same port with the same state folder. */
  start: () => Promise<void>;
  stop: () => Promise<void>;
}

export interface ReferenceHostOptions {
  /** Host name put in pairing links (a made-up name mapped to loopback by the browser). */
  advertise?: string;
  /** Files written into the state folder before the host starts (name → JSON value). */
  stateFiles?: Record<string, unknown>;
}

export async function startReferenceHost(options: ReferenceHostOptions = {}): Promise<ReferenceHost> {
  if (!existsSync(DEVHOST)) throw new Error(`no reference host at ${DEVHOST}: run scripts/build, or set QUORVEX_DEVHOST`);
  const scratch = mkdtempSync(join(tmpdir(), 'quorvex-refhost-'));
  const home = join(scratch, 'home');
  const stateDir = join(scratch, 'state');
  mkdirSync(home);
  mkdirSync(stateDir);
  for (const [name, value] of Object.entries(options.stateFiles ?? {})) {
    writeFileSync(join(stateDir, name), JSON.stringify(value));
  }
  // A bash without start-up files: a user's ~/.bashrc can block or change the prompt.
  const shellWrapper = join(scratch, 'test-shell');
  writeFileSync(shellWrapper, '#!/bin/sh\nexec /bin/bash --noprofile --norc -i\n');
  chmodSync(shellWrapper, 0o755);
  const args = ['--port', '0', '--state-dir', stateDir, '--served', SERVED_ROOT, '--shell', shellWrapper];
  if (options.advertise) args.push('--advertise', options.advertise);
  const env = { ...process.env, HOME: home, XDG_STATE_HOME: join(scratch, 'xdg'), PS1: '$ ', LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
  let stderr = '';
  let child!: ChildProcessWithoutNullStreams;
  const launch = async (launchArgs: string[]) => {
    child = spawn(DEVHOST, launchArgs, { env, cwd: scratch });
    let stdout = '';
    child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    return await new Promise<{ origin: string; pairingLink: string }>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the host did not start:\n${stderr}`)), 15_000);
      child.on('exit', (code) => reject(new Error(`the host exited with ${code}:\n${stderr}`)));
      child.stdout.on('data', (chunk: Buffer) => {
        stdout += chunk.toString();
        const listening = /Listening on (http:\/\/[^/\s]+)\//.exec(stdout);
        const link = /Pairing link: (\S+)/.exec(stdout);
        if (listening && link) {
          clearTimeout(timer);
          resolve({ origin: listening[1], pairingLink: link[1] });
        }
      });
    });
  };
  const started = await launch(args);
  const halt = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGCONT');
      child.kill('SIGTERM');
      await exited;
    }
  };
  return {
    ...started,
    scratch,
    home,
    stateDir,
    shellWrapper,
    stderr: () => stderr,
    command: (extra) =>
      new Promise((resolve) => {
        const run = spawn(DEVHOST, [...extra, '--state-dir', stateDir], { env });
        let out = '';
        run.stdout.on('data', (chunk: Buffer) => (out += chunk.toString()));
        run.on('exit', (status) => resolve({ status, stdout: out }));
      }),
    readHomeFile: (name) => {
      const path = join(home, name);
      return existsSync(path) ? readFileSync(path) : null;
    },
    signal: (signal) => {
      child.kill(signal);
    },
    halt,
    start: async () => {
      const port = new URL(started.origin).port;
      const again = args.map((arg, index) => (args[index - 1] === '--port' ? port : arg));
      await launch(again);
    },
    stop: async () => {
      await halt();
      // The sessions' shells end after the host (on the hang-up of their terminals) and write
      // their history into the home folder as they go: the folder is removed once they are gone.
      await processesGone(`HOME=${home}`);
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

/** Makes the shell program unrunnable (the host then refuses a terminal spawn), or runnable again. */
export function setShellRunnable(host: ReferenceHost, runnable: boolean): void {
  chmodSync(host.shellWrapper, runnable ? 0o755 : 0o644);
}

/**
 * The process ids of the programs running in session `sessionId` of a reference host: every
 * process whose environment names it (the host starts each session's program with
 * QUORVEX_SESSION_ID). Empty once the session's program has ended.
 */
export function sessionProcesses(sessionId: string): number[] {
  return processesWith(`QUORVEX_SESSION_ID=${sessionId}`);
}

/** Waits until no live process has `variable` (NAME=VALUE) in its environment; ends them after 10 s. */
async function processesGone(variable: string): Promise<void> {
  for (let wait = 0; wait < 200; wait += 1) {
    if (processesWith(variable).length === 0) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  for (const pid of processesWith(variable)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
  for (let wait = 0; wait < 100 && processesWith(variable).length > 0; wait += 1) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** The live processes whose environment holds `variable` (NAME=VALUE). */
function processesWith(variable: string): number[] {
  const needle = Buffer.from(`\0${variable}\0`);
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let environment: Buffer;
    try {
      environment = Buffer.concat([Buffer.from([0]), readFileSync(`/proc/${entry}/environ`)]);
      // A process that has exited but not been reaped yet has no environment left to read.
      if (readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1]?.startsWith('Z')) continue;
    } catch {
      continue; // gone meanwhile, or not ours to read
    }
    if (environment.includes(needle)) found.push(Number(entry));
  }
  return found;
}

/** The rows the terminal draws (the DOM renderer's; no hardware WebGL here). */
export async function terminalText(page: Page): Promise<string[]> {
  return page.evaluate(() => [...document.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent ?? ''));
}

/** Opens the pairing link and waits for the shell's prompt. */
export async function pairAndWaitForPrompt(page: Page, host: ReferenceHost, link = host.pairingLink): Promise<void> {
  // The web font comes from the network, which this machine does not have.
  await page.route(/fonts\.(googleapis|gstatic)\.com/, (route) => route.fulfill({ status: 200, contentType: 'text/css', body: '' }));
  await page.goto(link);
  await expect(page.getByTestId('terminal-view')).toBeVisible({ timeout: 20_000 });
  await waitForPrompt(page);
}

/** Waits until the last non-empty row is a bare prompt. */
export async function waitForPrompt(page: Page): Promise<void> {
  await expect
    .poll(async () => (await terminalText(page)).map((row) => row.trimEnd()).filter(Boolean).at(-1), { timeout: 20_000 })
    .toBe('$');
}

/** Waits until the host's file in the shell's home holds exactly `expected`. */
export async function expectHomeFile(host: ReferenceHost, name: string, expected: string): Promise<void> {
  await expect.poll(() => host.readHomeFile(name)?.toString('utf8') ?? null, { timeout: 20_000 }).toBe(expected);
  // Byte for byte, not only as text.
  expect(host.readHomeFile(name)!.equals(Buffer.from(expected, 'utf8'))).toBe(true);
}
