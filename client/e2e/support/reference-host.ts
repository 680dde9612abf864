// Runs the real reference host (build/cmake/devhost/quorvex-devhost) for a browser test: a
// private state directory and home, a plain bash without start-up files as the session shell,
// a free loopback port. Resolves once the host printed its pairing link.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { SERVED_ROOT } from './scripted-host';

export const DEVHOST =
  process.env.QUORVEX_DEVHOST ??
  fileURLToPath(new URL('../../../build/cmake/devhost/quorvex-devhost', import.meta.url));

export interface ReferenceHost {
  origin: string;
  pairingLink: string;
  /** The host's private directories: `state` (its data files) and `home` (the shells' home). */
  scratch: string;
  stateDir: string;
  home: string;
  stderr: () => string;
  stop: () => Promise<void>;
}

export interface ReferenceHostOptions {
  /** Files written into the state directory before the host starts (name → JSON value). */
  stateFiles?: Record<string, unknown>;
}

export async function startReferenceHost(options: ReferenceHostOptions = {}): Promise<ReferenceHost> {
  if (!existsSync(DEVHOST)) {
    throw new Error(`no reference host at ${DEVHOST}: run scripts/build, or set QUORVEX_DEVHOST`);
  }
  const scratch = mkdtempSync(join(tmpdir(), 'quorvex-refhost-'));
  const home = join(scratch, 'home');
  const stateDir = join(scratch, 'state');
  mkdirSync(home);
  mkdirSync(stateDir);
  for (const [name, value] of Object.entries(options.stateFiles ?? {})) {
    writeFileSync(join(stateDir, name), JSON.stringify(value));
  }
  // A user's start-up files can block or reshape a shell; the sessions run a bare bash.
  const shell = join(scratch, 'test-shell');
  writeFileSync(shell, "#!/bin/sh\nPS1='$ ' exec bash --noprofile --norc\n");
  chmodSync(shell, 0o755);
  const child = spawn(
    DEVHOST,
    ['--port', '0', '--state-dir', stateDir, '--served', SERVED_ROOT, '--shell', shell],
    { env: { ...process.env, HOME: home, XDG_STATE_HOME: join(scratch, 'xdg'), PS1: '$ ' }, cwd: scratch },
  );
  let stdout = '';
  let stderr = '';
  child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  const started = await new Promise<{ origin: string; pairingLink: string }>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the host did not start:\n${stderr}`)), 15_000);
    child.on('exit', (code) => reject(new Error(`the host exited with ${code}:\n${stderr}`)));
    child.stdout.on('data', (chunk: Buffer) => {
      stdout += chunk.toString();
      const listening = /Listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(stdout);
      const link = /Pairing link: (\S+)/.exec(stdout);
      if (listening && link) {
        clearTimeout(timer);
        resolve({ origin: listening[1], pairingLink: link[1] });
      }
    });
  });
  return {
    ...started,
    scratch,
    stateDir,
    home,
    stderr: () => stderr,
    stop: async () => {
      await stopChild(child);
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

async function stopChild(child: ChildProcessWithoutNullStreams): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
}
