// End to end against the reference host: the built client, served by a real quorvex-devhost on
// loopback, pairs through the "#pair=" link the host prints, runs a command in the host's real
// shell and shows its output; a reload reconnects from the saved credentials to the same shell.
import { expect, test, type Page } from '@playwright/test';
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { SERVED_ROOT } from './support/scripted-host';

const DEVHOST =
  process.env.QUORVEX_DEVHOST ??
  fileURLToPath(new URL('../../build/cmake/devhost/quorvex-devhost', import.meta.url));

interface RunningHost {
  process: ChildProcessWithoutNullStreams;
  origin: string;
  pairingLink: string;
  stderr: () => string;
}

let host: RunningHost;
let scratch: string;

/** Starts the daemon on a free loopback port and waits for its pairing link. */
async function startDevhost(): Promise<RunningHost> {
  if (!existsSync(DEVHOST)) {
    throw new Error(`no reference host at ${DEVHOST}: run scripts/build, or set QUORVEX_DEVHOST`);
  }
  const home = join(scratch, 'home');
  const child = spawn(
    DEVHOST,
    ['--port', '0', '--state-dir', join(scratch, 'state'), '--served', SERVED_ROOT],
    // A home of its own keeps the shell away from the user's start-up files.
    { env: { ...process.env, HOME: home, XDG_STATE_HOME: join(scratch, 'xdg') }, cwd: scratch },
  );
  let stdout = '';
  let stderr = '';
  child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  return await new Promise<RunningHost>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the host did not start:\n${stderr}`)), 15_000);
    child.on('exit', (code) => reject(new Error(`the host exited with ${code}:\n${stderr}`)));
    child.stdout.on('data', (chunk: Buffer) => {
      stdout += chunk.toString();
      const listening = /Listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(stdout);
      const link = /Pairing link: (\S+)/.exec(stdout);
      if (listening && link) {
        clearTimeout(timer);
        resolve({ process: child, origin: listening[1], pairingLink: link[1], stderr: () => stderr });
      }
    });
  });
}

const terminalRows = (page: Page) => page.locator('.xterm-rows');

async function runInTerminal(page: Page, command: string): Promise<void> {
  await page.locator('.xterm-screen').click();
  await page.keyboard.type(command);
  await page.keyboard.press('Enter');
}

test.beforeEach(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'quorvex-devhost-e2e-'));
  mkdirSync(join(scratch, 'home'));
  host = await startDevhost();
});

test.afterEach(async () => {
  host.process.kill('SIGTERM');
  await new Promise((resolve) => host.process.once('exit', resolve));
  rmSync(scratch, { recursive: true, force: true });
});

test('pairs by the printed "#pair=" link and runs a command in the real shell', async ({ page }) => {
  // Everything the page loads comes from the host that serves it: no third party is asked.
  const elsewhere: string[] = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(`${host.origin}/`) && !request.url().startsWith(`${host.origin.replace('http', 'ws')}/`)) {
      elsewhere.push(request.url());
    }
  });
  expect(host.pairingLink).toMatch(new RegExp(`^${host.origin}/app/#pair=[A-Za-z0-9_-]+$`));
  await page.goto(host.pairingLink);
  await expect(page.getByTestId('terminal-view')).toBeVisible({ timeout: 20_000 });
  expect(new URL(page.url()).hash).toBe('');

  // The shell computes the number, so the text can only come from the shell's output.
  await runInTerminal(page, 'echo quorvex-$((6 * 7))');
  await expect(terminalRows(page)).toContainText('quorvex-42', { timeout: 15_000 });

  // The code worked once: the host answers 401 for it now.
  const code = host.pairingLink.split('#pair=')[1];
  const again = await page.request.get(`${host.origin}/pairing-consume?code=${code}`);
  expect(again.status()).toBe(401);

  // A reload reconnects with the saved refresh token and reattaches to the same shell, whose
  // recent output comes back as scrollback. This host takes the token from the first message
  // alone (its `welcome` says so): the URL names the last session and carries no token, so no
  // failed reconnect prints a token to the console.
  const sockets: string[] = [];
  page.on('websocket', (socket) => sockets.push(socket.url()));
  await page.reload();
  await expect(page.getByTestId('terminal-view')).toBeVisible({ timeout: 20_000 });
  await expect(terminalRows(page)).toContainText('quorvex-42', { timeout: 15_000 });
  await runInTerminal(page, 'echo again-$((40 + 2))');
  await expect(terminalRows(page)).toContainText('again-42', { timeout: 15_000 });
  expect(sockets.length).toBeGreaterThan(0);
  for (const url of sockets) {
    expect(url).not.toContain('token=');
    expect(url).toMatch(/\/ws\?session=s-[0-9a-f]+$/);
  }
  expect(host.stderr()).not.toContain(code);

  // The client's monospace font is JetBrains Mono from the host's own tree, in every weight used.
  expect(await page.locator('#quorvex-jetbrains-mono').getAttribute('href')).toBe('/fonts/jetbrains-mono.css');
  const faces = await page.evaluate(async () => {
    const loaded = await Promise.all(
      ['300', '400', '600', '800', 'italic 400'].map((weight) => document.fonts.load(`${weight} 16px "JetBrains Mono"`)),
    );
    return loaded.map((list) => list.map((face) => `${face.style} ${face.weight} ${face.status}`).join());
  });
  expect(faces).toEqual(['normal 300 loaded', 'normal 400 loaded', 'normal 600 loaded', 'normal 800 loaded', 'italic 400 loaded']);
  expect(elsewhere).toEqual([]);
});
