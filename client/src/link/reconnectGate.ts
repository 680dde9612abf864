// Holds every automatic reconnection (the shell's outer retry loop and the pairing screen's
// saved-credential reconnect) once the host has closed a connection with a fatal code, or the user
// has disconnected on purpose. The transport already stops its own retries then; without this hold
// the pairing screen would reconnect at once from the saved credentials, so a host that keeps
// closing with a fatal code would be reconnected to in a tight loop, and "Disconnect" would undo
// itself. The hold lasts until the user acts (connect, pair, use this host); saved credentials
// are kept.
import { FATAL_CLOSE_CODES } from './protocol';

let held = false;
const watchedSockets = new WeakSet<object>();

export function autoReconnectHeld(): boolean {
  return held;
}

export function holdAutoReconnect(): void {
  held = true;
}

/** The user asked for a connection: automatic reconnection may run again. */
export function releaseAutoReconnect(): void {
  held = false;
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
    if (!FATAL_CLOSE_CODES.includes(event.code)) return;
    console.warn(`[App] Host closed the connection for good (code ${event.code}); automatic reconnection stopped`);
    holdAutoReconnect();
  });
}

// The shell's start-up reconnection reads the saved credentials once the page starts; the pairing
// screen, shown at the same time, would otherwise make a second attempt from the same credentials
// and replace the first connection at once.
let startupReconnectionPending = false;

export function markStartupReconnection(pending: boolean): void {
  startupReconnectionPending = pending;
}

export function startupReconnectionIsPending(): boolean {
  return startupReconnectionPending;
}
