// Holds every automatic reconnection (the shell's outer retry loop and the pairing screen's
// saved-credential reconnect) once the host has closed a connection with a fatal code. The
// transport already stops its own retries then; without this hold the shell and the pairing screen
// would reconnect at once, and a host that keeps closing with a fatal code would be reconnected to
// in a tight loop. The hold lasts until the user acts (connect, pair, use this host); saved
// credentials are kept.
import { FATAL_CLOSE_CODES } from './protocol';

let heldByCode: number | null = null;
const watchedSockets = new WeakSet<object>();

export function autoReconnectHeld(): boolean {
  return heldByCode !== null;
}

export function holdAutoReconnect(code: number): void {
  if (heldByCode === null) {
    console.warn(`[App] Host closed the connection for good (code ${code}); automatic reconnection stopped`);
  }
  heldByCode = code;
}

/** The user asked for a connection: automatic reconnection may run again. */
export function releaseAutoReconnect(): void {
  heldByCode = null;
}

interface ClosableSocket {
  addEventListener(type: 'close', listener: (event: { code: number }) => void): void;
}

/**
 * Watches the transport's open socket for a fatal close. Call it whenever the connection reports
 * "connected"; each socket is watched once. The listener is added beside the transport's own
 * handler, so the transport's behaviour is unchanged.
 */
export function watchForFatalClose(socket: ClosableSocket | null | undefined): void {
  if (!socket || watchedSockets.has(socket)) return;
  watchedSockets.add(socket);
  socket.addEventListener('close', (event) => {
    if (FATAL_CLOSE_CODES.includes(event.code)) holdAutoReconnect(event.code);
  });
}
