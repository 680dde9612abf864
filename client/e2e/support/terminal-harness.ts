// Helpers for the terminal view's browser tests: the test-only harness page (see vite.harness.config.ts)
// served by the scripted host, and the host side of the opening handshake.
import { fileURLToPath } from 'node:url';
import type { Page } from '@playwright/test';
import { startScriptedHost, type HostConnection, type ScriptedHost } from './scripted-host';

export const HARNESS_ROOT =
  process.env.QUORVEX_HARNESS_DIR ?? fileURLToPath(new URL('../../../build/harness', import.meta.url));

export function startHarnessHost(): Promise<ScriptedHost> {
  return startScriptedHost({ root: HARNESS_ROOT });
}

export interface OpenOptions {
  /** Extra query parameters of the harness page (mode, width, mount, bar, barInput). */
  query?: Record<string, string>;
  /** Wait for the terminal component to open; default true. */
  waitForTerminal?: boolean;
  /** Page path; default /index.html. */
  path?: string;
}

/** Opens the harness connected to the host and runs the handshake up to the terminal spawn. */
export async function openTerminal(page: Page, host: ScriptedHost, options: OpenOptions = {}): Promise<HostConnection> {
  const arriving = host.nextConnection();
  const query = new URLSearchParams({ ws: host.wsUrl, ...options.query });
  await page.goto(`${host.origin}${options.path ?? '/index.html'}?${query}`);
  const connection = await arriving;
  connection.send({ type: 'welcome', session_id: 'session-1' });
  await connection.next('auth');
  connection.send({ type: 'auth_result', ok: true });
  await connection.next('spawn');
  if (options.waitForTerminal !== false) await page.locator('.xterm-screen').waitFor();
  return connection;
}

export function sendOutput(connection: HostConnection, data: string): void {
  connection.send({ type: 'output', session_id: 'session-1', data });
}

/** Every `input` message's data received so far, in order. */
export function inputsOf(connection: HostConnection): string[] {
  return connection.received.filter((message) => message.type === 'input').map((message) => String(message.data));
}

/** Every `resize` message received so far. */
export function resizesOf(connection: HostConnection): Array<Record<string, unknown>> {
  return connection.received.filter((message) => message.type === 'resize');
}

/** The text of the terminal's active buffer, line by line (scrollback and screen). */
export function bufferLines(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const active = window.harness.terminal();
    if (!active) return [];
    const buffer = active.terminal.buffer.active;
    const lines: string[] = [];
    for (let index = 0; index < buffer.length; index++) lines.push(buffer.getLine(index)?.translateToString(true) ?? '');
    return lines;
  });
}
