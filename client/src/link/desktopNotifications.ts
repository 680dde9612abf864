// Script interface of the shell's notification service. Loaded on first use as a chunk of its
// own, so a plain browser never fetches it.
import { NativeCommand, type DesktopShell } from './desktopShell';

export type NotificationPermissionAnswer = 'granted' | 'denied' | 'default';

/** Asks the notification service for permission; the answer as the service gives it. */
export async function requestPermission(shell: DesktopShell): Promise<NotificationPermissionAnswer> {
  const answer = await shell.invoke(NativeCommand.notificationRequestPermission, {});
  if (answer === 'granted' || answer === 'denied') return answer;
  // The shell's own request_notification_permission answers `true`; accept that form as well.
  if (answer === true) return 'granted';
  return 'default';
}
