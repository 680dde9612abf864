// The client inside a desktop shell: a page-side shell object (the interface of
// docs/desktop-bridge.md) stands in for the native one, records every command and lets the test
// emit native events. Deep links, notification actions and native notifications for alerts.
import { expect, test, type Page } from '@playwright/test';
import { acceptHandshake, connectionNumber, installPairingEndpoints, openClient, type PairingEndpoints, pairingHostPerTest } from './app-fixtures';
import { startScriptedHost, type ScriptedHost } from './support/scripted-host';

let host: ScriptedHost;
let endpoints: PairingEndpoints;

pairingHostPerTest((started, installed) => {
  host = started;
  endpoints = installed;
});

interface ShellCall {
  command: string;
  args: Record<string, unknown>;
}

/** `waiting`: links the shell holds from before the page loaded, handed over as the page listens. */
async function installFakeShell(page: Page, waiting: unknown[] = []) {
  await page.addInitScript((waitingLinks: unknown[]) => {
    const calls: Array<{ command: string; args: unknown }> = [];
    const handlers = new Map<string, Set<(payload: unknown) => void>>();
    const scope = window as unknown as Record<string, unknown>;
    scope.__shellCalls = calls;
    scope.__emitNative = (event: string, payload: unknown) => {
      for (const handler of handlers.get(event) ?? []) handler(payload);
    };
    scope.__focused = true;
    Document.prototype.hasFocus = () => scope.__focused === true;
    Object.defineProperty(window, '__QUORVEX_SHELL__', {
      value: Object.freeze({
        invoke: async (command: string, args: unknown = {}) => {
          calls.push({ command, args });
          if (command === 'plugin:notification|request_permission') return 'granted';
          if (command === 'show_native_notification') return null;
          throw new Error(`command ${command} not found`);
        },
        listen: async (event: string, handler: (payload: unknown) => void) => {
          const set = handlers.get(event) ?? new Set();
          set.add(handler);
          handlers.set(event, set);
          // As the native shell does: waiting links go out the moment a page listens, before the
          // subscription's own answer.
          if (event === 'deep-link-received') for (const link of waitingLinks.splice(0)) handler(link);
          return () => set.delete(handler);
        },
      }),
    });
  }, waiting);
}

const shellCalls = (page: Page) => page.evaluate(() => (window as unknown as { __shellCalls: ShellCall[] }).__shellCalls);
const emitNative = (page: Page, event: string, payload: unknown) =>
  page.evaluate(([name, value]) => (window as unknown as { __emitNative: (e: unknown, p: unknown) => void }).__emitNative(name, value), [
    event,
    payload,
  ] as const);

/** Opens the client in the "desktop" with the automatic look-up finding nothing. */
async function openDesktop(page: Page, logs: string[] = []) {
  page.on('console', (message) => logs.push(message.text()));
  await installFakeShell(page);
  endpoints.currentCode = null;
  await openClient(page, host);
  await expect.poll(async () => (await shellCalls(page)).map((call) => call.command)).toContain(
    'plugin:notification|request_permission',
  );
  await expect.poll(() => logs.some((line) => line.includes('[DesktopBridge] Initialised'))).toBe(true);
}

test('the link that started the application reaches the confirmation', async ({ page }) => {
  const other = await startScriptedHost();
  const otherEndpoints = installPairingEndpoints(other, 'START-CODE');
  try {
    const link = { path: '/pair', query: { code: 'START-CODE', host: other.origin }, url: `quorvex:///pair?code=START-CODE&host=${other.origin}` };
    await installFakeShell(page, [link]);
    endpoints.currentCode = null;
    await openClient(page, host);
    const confirm = page.getByTestId('pair-link-confirm');
    await expect(confirm).toContainText('Parear com este Host?');
    await expect(confirm).toContainText(other.origin);
    await confirm.getByRole('button', { name: 'Parear' }).click();
    await acceptHandshake(await connectionNumber(other, 1));
    await expect(page.getByTestId('terminal-view')).toBeVisible();
    expect(otherEndpoints.requests).toEqual(['/pairing-consume?code=START-CODE']);
  } finally {
    await other.close();
  }
});

test('a pairing deep link naming a host is consumed there only after the user confirms', async ({ page }) => {
  const other = await startScriptedHost();
  const otherEndpoints = installPairingEndpoints(other, 'LINK-CODE');
  try {
    const logs: string[] = [];
    await openDesktop(page, logs);
    const requestsBefore = endpoints.requests.length;
    const link = { path: '/pair', query: { code: 'LINK-CODE', host: other.origin }, url: `quorvex:///pair?code=LINK-CODE&host=${other.origin}` };
    await emitNative(page, 'deep-link-received', link);
    const confirm = page.getByTestId('pair-link-confirm');
    await expect(confirm).toContainText(other.origin);
    // The look-up of the serving host's code ends: the link is the one pairing to make.
    await expect(page.getByTestId('pairing-splash')).toHaveCount(0);
    if (process.env.QUORVEX_SCREENSHOT_DIR) {
      await page.screenshot({ path: `${process.env.QUORVEX_SCREENSHOT_DIR}/deep-link-confirm.png` });
    }
    await page.waitForTimeout(300);
    expect(otherEndpoints.requests).toEqual([]);
    expect(endpoints.requests.slice(requestsBefore).filter((request) => request.startsWith('/pairing-consume'))).toEqual([]);
    expect(other.connections).toHaveLength(0);

    await confirm.getByRole('button', { name: 'Parear' }).click();
    const connection = await connectionNumber(other, 1);
    await acceptHandshake(connection);
    await expect(page.getByTestId('terminal-view')).toBeVisible();
    expect(otherEndpoints.requests).toEqual(['/pairing-consume?code=LINK-CODE']);
    expect(host.connections).toHaveLength(0);
    // The link's query (its code) never reaches the log.
    expect(logs.filter((line) => line.includes('Deep link received'))).not.toHaveLength(0);
    expect(logs.some((line) => line.includes('LINK-CODE'))).toBe(false);
  } finally {
    await other.close();
  }
});

test('cancelling the confirmation pairs with nothing', async ({ page }) => {
  await openDesktop(page);
  await emitNative(page, 'deep-link-received', { path: '/pair', query: { code: 'X', host: 'http://192.0.2.1:7681' }, url: '' });
  await page.getByTestId('pair-link-confirm').getByRole('button', { name: 'Cancelar' }).click();
  await expect(page.getByTestId('pair-link-confirm')).toHaveCount(0);
  expect(endpoints.requests.filter((request) => request.startsWith('/pairing-consume'))).toEqual([]);
});

test('a pairing deep link without a host is consumed at the page origin at once', async ({ page }) => {
  await openDesktop(page);
  await emitNative(page, 'deep-link-received', { path: '/pair', query: { code: 'CODE-1' }, url: 'quorvex:///pair?code=CODE-1' });
  await acceptHandshake(await connectionNumber(host, 1));
  await expect(page.getByTestId('terminal-view')).toBeVisible();
  expect(endpoints.requests.filter((request) => request.startsWith('/pairing-consume'))).toEqual(['/pairing-consume?code=CODE-1']);
});

test.describe('deep links that change nothing, or are refused', () => {
  const cases: Array<[string, unknown, string | null]> = [
    ['a /pair link without a code', { path: '/pair', query: {}, url: 'quorvex:///pair' }, null],
    ['a /pair link with an empty code', { path: '/pair', query: { code: '' }, url: 'quorvex:///pair?code=' }, null],
    ['another path', { path: '/open', query: { code: 'CODE-1' }, url: 'quorvex:///open?code=CODE-1' }, null],
    [
      'a host that is not an http address',
      { path: '/pair', query: { code: 'CODE-1', host: 'javascript:alert(1)' }, url: '' },
      'Invalid pairing link: host must be an http or https address',
    ],
  ];
  for (const [name, link, error] of cases) {
    test(name, async ({ page }) => {
      await openDesktop(page);
      await emitNative(page, 'deep-link-received', link);
      await page.waitForTimeout(300);
      if (error) await expect(page.getByTestId('pairing-error-bottom')).toHaveText(error);
      else await expect(page.getByTestId('pairing-error-bottom')).toHaveCount(0);
      await expect(page.getByTestId('pairing-screen')).toBeVisible();
      await expect(page.getByTestId('pair-link-confirm')).toHaveCount(0);
      expect(endpoints.requests.filter((request) => request.startsWith('/pairing-consume'))).toEqual([]);
      expect(host.connections).toHaveLength(0);
    });
  }
});

test('an alert in an unfocused window becomes a native notification, answered from its actions', async ({ page }) => {
  await openDesktop(page);
  await emitNative(page, 'deep-link-received', { path: '/pair', query: { code: 'CODE-1' }, url: '' });
  const connection = await connectionNumber(host, 1);
  await acceptHandshake(connection);
  await expect(page.getByTestId('terminal-view')).toBeVisible();

  await page.evaluate(() => ((window as unknown as { __focused: boolean }).__focused = false));
  connection.send({ type: 'alert', id: 'n1', event: 'tool_use', title: 'Run tests?', detail: 'npm test', timestamp: 1, severity: 'critical' });
  await expect.poll(async () => (await shellCalls(page)).filter((call) => call.command === 'show_native_notification')).toEqual([
    {
      command: 'show_native_notification',
      args: {
        title: 'Run tests?',
        body: 'npm test',
        severity: 'critical',
        tag: 'n1',
        actions: [
          { id: 'approve', title: 'Approve' },
          { id: 'reject', title: 'Reject' },
          { id: 'postpone', title: 'Postpone' },
        ],
      },
    },
  ]);
  await expect(page.getByTestId('alert-dialog')).toBeVisible();

  // An action for an alert the client never showed is ignored; the real one is answered.
  await emitNative(page, 'notification-action', { notification_tag: 'unknown', action_id: 'approve' });
  await emitNative(page, 'notification-action', { notification_tag: 'n1', action_id: 'reject' });
  expect(await connection.next('alert_response')).toEqual({ type: 'alert_response', alert_id: 'n1', action: 'reject' });
  await expect(page.getByTestId('alert-dialog')).toHaveCount(0);
  // A second press of the same notification answers nothing more.
  await emitNative(page, 'notification-action', { notification_tag: 'n1', action_id: 'approve' });
  await page.waitForTimeout(300);
  expect(connection.received.filter((message) => message.type === 'alert_response')).toHaveLength(1);

  // With the window focused, an alert shows the dialog only.
  await page.evaluate(() => ((window as unknown as { __focused: boolean }).__focused = true));
  connection.send({ type: 'alert', id: 'n2', event: 'e', title: 't', detail: 'd', timestamp: 2 });
  await expect(page.getByTestId('alert-dialog')).toBeVisible();
  expect((await shellCalls(page)).filter((call) => call.command === 'show_native_notification')).toHaveLength(1);
});
