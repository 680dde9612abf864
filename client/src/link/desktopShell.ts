// The page-side interface of the native desktop shell. Inside the desktop window the shell
// installs one object on the page before any page script runs; in a plain browser there is none.
// docs/desktop-bridge.md describes the contract the native side implements.

export type NativeEventHandler = (payload: unknown) => void;

export interface DesktopShell {
  /**
   * Runs a native command with one object of named arguments. Resolves with the command's JSON
   * answer; rejects with an Error whose message is the native error text (unknown command,
   * missing argument, refused permission, failed operation).
   */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /**
   * Subscribes to a native event. Resolves, once the subscription is in place, with a function
   * that ends it; rejects when the shell refuses the subscription.
   */
  listen(event: string, handler: NativeEventHandler): Promise<() => void>;
}

/** Name of the global the desktop shell defines; its presence marks the page as desktop. */
export const DESKTOP_SHELL_GLOBAL = '__QUORVEX_SHELL__';

/** The shell object, or null in a plain browser (or when the global is not a usable shell). */
export function findDesktopShell(scope: unknown = globalThis): DesktopShell | null {
  if (typeof scope !== 'object' || scope === null) return null;
  const candidate = (scope as Record<string, unknown>)[DESKTOP_SHELL_GLOBAL];
  if (typeof candidate !== 'object' || candidate === null) return null;
  const shell = candidate as Partial<DesktopShell>;
  if (typeof shell.invoke !== 'function' || typeof shell.listen !== 'function') return null;
  return shell as DesktopShell;
}

// Native commands of the shell and of its plug-in services, as the page calls them.
export const NativeCommand = {
  getAppVersion: 'get_app_version',
  getPlatformInfo: 'get_platform_info',
  showNativeNotification: 'show_native_notification',
  minimizeToTray: 'minimize_to_tray',
  restoreFromTray: 'restore_from_tray',
  updateTrayStatus: 'update_tray_status',
  notificationRequestPermission: 'plugin:notification|request_permission',
  openUrl: 'plugin:opener|open_url',
} as const;

export const NativeEvent = {
  deepLinkReceived: 'deep-link-received',
  notificationAction: 'notification-action',
} as const;
