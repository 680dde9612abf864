// The client's only door to the native desktop shell: whether the page runs inside it, the native
// event subscriptions re-dispatched as page events, and a wrapper per native command that falls
// back to the browser's own facility (or does nothing) in a plain browser. No operation throws:
// failures are logged with the operation's name and the caller gets nothing, false or null.
import { findDesktopShell, NativeCommand, NativeEvent, type DesktopShell } from './desktopShell';

const TAG = '[DesktopBridge]';

export const DEEP_LINK_EVENT = 'quorvex:deep-link';
export const NOTIFICATION_ACTION_EVENT = 'quorvex:notification-action';

/** Payload of "deep-link-received": the link's path and decoded query, and the link as sent. */
export interface DeepLinkPayload {
  path: string;
  query: Record<string, string>;
  url: string;
}

/** Payload of "notification-action": the tag of the notification and the chosen action. */
export interface NotificationActionPayload {
  notification_tag: string;
  action_id: string;
}

export interface NotificationAction {
  id: string;
  title: string;
}

export interface NotificationRequest {
  title: string;
  body: string;
  severity: string;
  tag: string;
  actions: NotificationAction[];
}

export interface TrayStatus {
  active_sessions: number;
  total_sessions: number;
  has_alerts: boolean;
}

export interface AppVersion {
  version: string;
  platform: string;
  arch: string;
  shell_version: string;
}

export interface PlatformInfo {
  arch: string;
  is_desktop: boolean;
  os: string;
}

let shell: DesktopShell | null = findDesktopShell();

/** True when the desktop shell marked this page; fixed when the client starts. */
export let isDesktop = shell !== null;

/** Test hook: looks for the shell again (after a test installed or removed one). */
export function redetectDesktopShellForTests(): void {
  cleanupDesktopBridge();
  shell = findDesktopShell();
  isDesktop = shell !== null;
}

let unlistenDeepLink: (() => void) | null = null;
let unlistenNotificationAction: (() => void) | null = null;

function pageWindow(): Window | null {
  return typeof window === 'undefined' ? null : window;
}

function dispatchPageEvent(name: string, detail: unknown): void {
  pageWindow()?.dispatchEvent(new CustomEvent(name, { detail }));
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Starts the native subscriptions. True on success; false in a plain browser or on any failure. */
export async function initDesktopBridge(): Promise<boolean> {
  if (!shell) {
    console.info(`${TAG} Not running inside the desktop shell; bridge skipped`);
    return false;
  }
  const native = shell;
  try {
    const notifications = await import('./desktopNotifications');
    const permission = await notifications.requestPermission(native);
    console.info(`${TAG} Notification permission: ${permission}`);

    unlistenDeepLink = await native.listen(NativeEvent.deepLinkReceived, (payload) => {
      // The query may carry a pairing code, so only the path is logged.
      const path = (payload as Partial<DeepLinkPayload> | null)?.path;
      console.info(`${TAG} Deep link received: ${String(path)}`);
      dispatchPageEvent(DEEP_LINK_EVENT, payload);
    });

    unlistenNotificationAction = await native.listen(NativeEvent.notificationAction, (payload) => {
      console.info(`${TAG} Notification action received:`, payload);
      dispatchPageEvent(NOTIFICATION_ACTION_EVENT, payload);
    });

    console.info(`${TAG} Initialised`);
    return true;
  } catch (error) {
    console.error(`${TAG} Initialisation failed:`, describe(error));
    return false;
  }
}

/** Ends both native subscriptions and forgets their handles. */
export function cleanupDesktopBridge(): void {
  for (const unlisten of [unlistenDeepLink, unlistenNotificationAction]) {
    try {
      unlisten?.();
    } catch (error) {
      console.warn(`${TAG} Unsubscribe failed:`, describe(error));
    }
  }
  unlistenDeepLink = null;
  unlistenNotificationAction = null;
}

function onPageEvent<T>(name: string, callback: (detail: T) => void): () => void {
  const target = pageWindow();
  if (!target) return () => {};
  const listener = (event: Event) => callback((event as CustomEvent<T>).detail);
  target.addEventListener(name, listener);
  return () => target.removeEventListener(name, listener);
}

/** Calls the callback with every deep link's payload; returns the function that stops it. */
export function onDeepLink(callback: (payload: DeepLinkPayload) => void): () => void {
  return onPageEvent(DEEP_LINK_EVENT, callback);
}

/** Calls the callback with every notification action's payload; returns the function that stops it. */
export function onNotificationAction(callback: (payload: NotificationActionPayload) => void): () => void {
  return onPageEvent(NOTIFICATION_ACTION_EVENT, callback);
}

async function invokeLogged(operation: string, command: string, args: Record<string, unknown> = {}) {
  if (!shell) return { ok: false as const };
  try {
    return { ok: true as const, value: await shell.invoke(command, args) };
  } catch (error) {
    console.error(`${TAG} ${operation} failed:`, describe(error));
    return { ok: false as const };
  }
}

function pageNotifications(): typeof Notification | null {
  const scope = globalThis as { Notification?: typeof Notification };
  return typeof scope.Notification === 'function' ? scope.Notification : null;
}

export async function showNativeNotification(request: NotificationRequest): Promise<void> {
  if (shell) {
    const { title, body, severity, tag, actions } = request;
    await invokeLogged('showNativeNotification', NativeCommand.showNativeNotification, {
      title,
      body,
      severity,
      tag,
      actions,
    });
    return;
  }
  const PageNotification = pageNotifications();
  if (!PageNotification || PageNotification.permission !== 'granted') return;
  try {
    new PageNotification(request.title, {
      body: request.body,
      tag: request.tag,
      requireInteraction: request.severity === 'critical',
    });
  } catch (error) {
    console.error(`${TAG} showNativeNotification failed:`, describe(error));
  }
}

export async function requestNotificationPermission(): Promise<boolean> {
  if (shell) {
    try {
      const notifications = await import('./desktopNotifications');
      await notifications.requestPermission(shell);
      return true;
    } catch (error) {
      console.error(`${TAG} requestNotificationPermission failed:`, describe(error));
      return false;
    }
  }
  const PageNotification = pageNotifications();
  if (!PageNotification) return false;
  try {
    return (await PageNotification.requestPermission()) === 'granted';
  } catch (error) {
    console.error(`${TAG} requestNotificationPermission failed:`, describe(error));
    return false;
  }
}

export async function minimizeToTray(): Promise<void> {
  await invokeLogged('minimizeToTray', NativeCommand.minimizeToTray);
}

export async function restoreFromTray(): Promise<void> {
  await invokeLogged('restoreFromTray', NativeCommand.restoreFromTray);
}

export async function updateTrayStatus(status: TrayStatus): Promise<void> {
  const { active_sessions, total_sessions, has_alerts } = status;
  await invokeLogged('updateTrayStatus', NativeCommand.updateTrayStatus, {
    active_sessions,
    total_sessions,
    has_alerts,
  });
}

function openInBrowser(url: string): void {
  pageWindow()?.open(url, '_blank', 'noopener,noreferrer');
}

/** Opens the URL with the system's default handler; in a browser, in a new browsing context. */
export async function openExternal(url: string): Promise<void> {
  if (shell) {
    const result = await invokeLogged('openExternal', NativeCommand.openUrl, { url });
    if (result.ok) return;
  }
  openInBrowser(url);
}

export async function getAppInfo(): Promise<AppVersion | null> {
  const result = await invokeLogged('getAppInfo', NativeCommand.getAppVersion);
  return result.ok ? (result.value as AppVersion) : null;
}

export async function getPlatformInfo(): Promise<PlatformInfo | null> {
  const result = await invokeLogged('getPlatformInfo', NativeCommand.getPlatformInfo);
  return result.ok ? (result.value as PlatformInfo) : null;
}
