import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  cleanupDesktopBridge,
  getAppInfo,
  getPlatformInfo,
  initDesktopBridge,
  isDesktop,
  minimizeToTray,
  onDeepLink,
  onNotificationAction,
  openExternal,
  redetectDesktopShellForTests,
  requestNotificationPermission,
  showNativeNotification,
  updateTrayStatus,
} from './desktopBridge';
import { DESKTOP_SHELL_GLOBAL } from './desktopShell';

// A fake native shell with the page-side interface: records every call, answers from a table,
// and lets a test emit native events to the handlers that subscribed.
function fakeShell(answers: Record<string, unknown | Error> = {}) {
  const calls: Array<{ command: string; args: Record<string, unknown> | undefined }> = [];
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const shell = {
    calls,
    handlers,
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      calls.push({ command, args });
      const answer = command in answers ? answers[command] : new Error(`command ${command} not found`);
      if (answer instanceof Error) throw answer;
      return answer;
    }),
    listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
      const set = handlers.get(event) ?? new Set();
      set.add(handler);
      handlers.set(event, set);
      return () => set.delete(handler);
    }),
    emit(event: string, payload: unknown) {
      for (const handler of handlers.get(event) ?? []) handler(payload);
    },
  };
  return shell;
}

function installPage() {
  const page = Object.assign(new EventTarget(), { open: vi.fn() });
  vi.stubGlobal('window', page);
  return page;
}

function installShell(shell: ReturnType<typeof fakeShell> | undefined) {
  vi.stubGlobal(DESKTOP_SHELL_GLOBAL, shell);
  redetectDesktopShellForTests();
}

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanupDesktopBridge();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  redetectDesktopShellForTests();
});

describe('in a plain browser', () => {
  it('skips the bridge and falls back or does nothing', async () => {
    const page = installPage();
    installShell(undefined);
    expect(isDesktop).toBe(false);
    expect(await initDesktopBridge()).toBe(false);
    expect(console.info).toHaveBeenCalledWith(expect.stringContaining('Not running inside the desktop shell'));
    expect(await getAppInfo()).toBeNull();
    expect(await getPlatformInfo()).toBeNull();
    await expect(minimizeToTray()).resolves.toBeUndefined();
    await openExternal('https://example.test/docs');
    expect(page.open).toHaveBeenCalledWith('https://example.test/docs', '_blank', 'noopener,noreferrer');
  });

  it('treats a global without invoke and listen as no shell', () => {
    installShell({ invoke: 'nope' } as unknown as ReturnType<typeof fakeShell>);
    expect(isDesktop).toBe(false);
  });

  it.each([
    ['critical', true],
    ['warning', false],
  ])('a %s page notification requires interaction: %s', async (severity, requireInteraction) => {
    installPage();
    installShell(undefined);
    const created: Array<[string, NotificationOptions]> = [];
    class PageNotification {
      static permission = 'granted';
      constructor(title: string, options: NotificationOptions) {
        created.push([title, options]);
      }
    }
    vi.stubGlobal('Notification', PageNotification);
    await showNativeNotification({ title: 'Agent', body: 'needs you', severity, tag: 'a1', actions: [] });
    expect(created).toEqual([['Agent', { body: 'needs you', tag: 'a1', requireInteraction }]]);
  });

  it('shows nothing without granted permission', async () => {
    installShell(undefined);
    const constructed = vi.fn();
    vi.stubGlobal(
      'Notification',
      class {
        static permission = 'default';
        constructor() {
          constructed();
        }
      },
    );
    await showNativeNotification({ title: 't', body: 'b', severity: 'info', tag: 'x', actions: [] });
    expect(constructed).not.toHaveBeenCalled();
  });

  it.each([
    ['granted', true],
    ['denied', false],
  ])('permission answer %s gives %s', async (answer, expected) => {
    installShell(undefined);
    vi.stubGlobal('Notification', class {
      static requestPermission = async () => answer;
    });
    expect(await requestNotificationPermission()).toBe(expected);
  });

  it('has no permission without a notification facility', async () => {
    installShell(undefined);
    vi.stubGlobal('Notification', undefined);
    expect(await requestNotificationPermission()).toBe(false);
  });
});

describe('inside the desktop shell', () => {
  it('subscribes and re-dispatches native events unchanged as page events', async () => {
    installPage();
    const shell = fakeShell({ 'plugin:notification|request_permission': 'granted' });
    installShell(shell);
    expect(isDesktop).toBe(true);
    expect(await initDesktopBridge()).toBe(true);

    const first = vi.fn();
    const second = vi.fn();
    const actions = vi.fn();
    const stopFirst = onDeepLink(first);
    onDeepLink(second);
    onNotificationAction(actions);

    const link = { path: '/pair', query: { code: 'SECRET-CODE' }, url: 'quorvex:///pair?code=SECRET-CODE' };
    shell.emit('deep-link-received', link);
    shell.emit('notification-action', { notification_tag: 'a1', action_id: 'approve' });
    expect(first).toHaveBeenCalledWith(link);
    expect(second).toHaveBeenCalledWith(link);
    expect(actions).toHaveBeenCalledWith({ notification_tag: 'a1', action_id: 'approve' });

    // The pairing code in the query never reaches the log.
    const logged = vi.mocked(console.info).mock.calls.flat().map(String).join('\n');
    expect(logged).toContain('/pair');
    expect(logged).not.toContain('SECRET-CODE');

    stopFirst();
    shell.emit('deep-link-received', link);
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(2);

    cleanupDesktopBridge();
    shell.emit('deep-link-received', link);
    expect(second).toHaveBeenCalledTimes(2);
  });

  it('reports false when a step fails, keeping earlier subscriptions', async () => {
    installPage();
    const shell = fakeShell({ 'plugin:notification|request_permission': 'denied' });
    shell.listen.mockImplementationOnce(async (event: string, handler: (payload: unknown) => void) => {
      shell.handlers.set(event, new Set([handler]));
      return () => shell.handlers.delete(event);
    });
    shell.listen.mockImplementationOnce(async () => {
      throw new Error('listen refused');
    });
    installShell(shell);
    expect(await initDesktopBridge()).toBe(false);
    expect(console.error).toHaveBeenCalledWith(expect.stringContaining('Initialisation failed'), 'listen refused');
    expect(shell.handlers.get('deep-link-received')?.size).toBe(1);
  });

  it('sends notifications and tray status with exactly the documented argument names', async () => {
    const shell = fakeShell({ show_native_notification: null });
    installShell(shell);
    const actions = [{ id: 'approve', title: 'Approve' }];
    await showNativeNotification({ title: 'T', body: 'B', severity: 'critical', tag: 'a9', actions });
    await updateTrayStatus({ active_sessions: 1, total_sessions: 3, has_alerts: true });
    expect(shell.calls).toEqual([
      { command: 'show_native_notification', args: { title: 'T', body: 'B', severity: 'critical', tag: 'a9', actions } },
      { command: 'update_tray_status', args: { active_sessions: 1, total_sessions: 3, has_alerts: true } },
    ]);
    // update_tray_status is not a registered command: its refusal is logged, never thrown.
    expect(console.error).toHaveBeenCalledWith(expect.stringContaining('updateTrayStatus failed'), expect.any(String));
  });

  it('returns command results, or null when the command fails', async () => {
    const version = { version: '0.24.0', platform: 'macos', arch: 'aarch64', shell_version: '1' };
    const shell = fakeShell({ get_app_version: version, get_platform_info: new Error('boom') });
    installShell(shell);
    expect(await getAppInfo()).toEqual(version);
    expect(await getPlatformInfo()).toBeNull();
  });

  it('opens a URL the browser way when the shell refuses', async () => {
    const page = installPage();
    const shell = fakeShell();
    installShell(shell);
    await openExternal('https://example.test/');
    expect(shell.calls.map((call) => call.command)).toEqual(['plugin:opener|open_url']);
    expect(page.open).toHaveBeenCalledWith('https://example.test/', '_blank', 'noopener,noreferrer');
  });

  it('does not open the browser when the shell opened the URL', async () => {
    const page = installPage();
    installShell(fakeShell({ 'plugin:opener|open_url': null }));
    await openExternal('https://example.test/');
    expect(page.open).not.toHaveBeenCalled();
  });

  it.each([
    ['an answer', 'denied', true],
    ['a failure', new Error('refused'), false],
  ])('permission request completing with %s gives %s', async (_name, answer, expected) => {
    installShell(fakeShell({ 'plugin:notification|request_permission': answer }));
    expect(await requestNotificationPermission()).toBe(expected);
  });
});
