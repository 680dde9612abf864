// A real WebSocket host on 127.0.0.1 for unit tests of the transport and the session store: it
// records every frame a client sends (raw and parsed) and lets the test answer, close or wait.
// Also installs the `ws` package's client as the global WebSocket, since Node 20 has none.
import { WebSocket as NodeWebSocket, WebSocketServer } from 'ws';
import { createServer, type Server, type Socket } from 'node:net';

export interface LoopbackConnection {
  socket: NodeWebSocket;
  /** Path and query the client asked for, e.g. "/ws?token=abc". */
  requestUrl: string;
  /** Every text frame the client sent, in order. */
  frames: string[];
  /** The frames that parsed as JSON objects. */
  messages: Array<Record<string, unknown>>;
  send(message: unknown): void;
  /** Resolves with the first message of this type not yet taken, waiting when needed. */
  next(type: string, timeoutMs?: number): Promise<Record<string, unknown>>;
  /** Resolves with the close code and reason once the client's socket is gone. */
  closed: Promise<{ code: number; reason: string }>;
}

export interface LoopbackHost {
  url: string;
  port: number;
  connections: LoopbackConnection[];
  nextConnection(timeoutMs?: number): Promise<LoopbackConnection>;
  close(): Promise<void>;
}

// Captured before any test fakes the timers, so waiting for real I/O stays possible.
const realSetTimeout = globalThis.setTimeout;
const realClearTimeout = globalThis.clearTimeout;

/** Waits in real time, whatever the fake timers do. */
export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => realSetTimeout(resolve, ms));
}

/** Polls `condition` in real time until it holds. */
export async function until(condition: () => boolean, timeoutMs = 5000, what = 'condition'): Promise<void> {
  for (let waited = 0; !condition(); waited += 5) {
    if (waited >= timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await sleep(5);
  }
}

/** Makes `ws`'s client the global WebSocket; returns the list of URLs sockets were opened with. */
export function installNodeWebSocket(): string[] {
  const opened: string[] = [];
  class RecordingWebSocket extends NodeWebSocket {
    constructor(address: string, protocols?: string | string[]) {
      opened.push(address);
      super(address, protocols);
    }
  }
  (globalThis as { WebSocket?: unknown }).WebSocket = RecordingWebSocket;
  return opened;
}

export async function startLoopbackHost(): Promise<LoopbackHost> {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0, maxPayload: 64 * 1024 * 1024 });
  await new Promise<void>((resolve) => server.once('listening', () => resolve()));
  const port = (server.address() as { port: number }).port;
  const connections: LoopbackConnection[] = [];
  const waiters: Array<(connection: LoopbackConnection) => void> = [];

  server.on('connection', (socket, request) => {
    const pending: Array<{ type: string; resolve: (message: Record<string, unknown>) => void }> = [];
    const untaken: Array<Record<string, unknown>> = [];
    let resolveClosed: (value: { code: number; reason: string }) => void = () => {};
    const connection: LoopbackConnection = {
      socket,
      requestUrl: request.url ?? '',
      frames: [],
      messages: [],
      send: (message) => socket.send(typeof message === 'string' ? message : JSON.stringify(message)),
      next: (type, timeoutMs = 5000) => {
        const index = untaken.findIndex((message) => message.type === type);
        if (index >= 0) return Promise.resolve(untaken.splice(index, 1)[0]);
        return new Promise((resolve, reject) => {
          const timer = realSetTimeout(() => reject(new Error(`no "${type}" message arrived`)), timeoutMs);
          pending.push({
            type,
            resolve: (message) => {
              realClearTimeout(timer);
              resolve(message);
            },
          });
        });
      },
      closed: new Promise((resolve) => {
        resolveClosed = resolve;
      }),
    };
    socket.on('message', (data, isBinary) => {
      if (isBinary) return;
      const text = data.toString();
      connection.frames.push(text);
      let message: unknown;
      try {
        message = JSON.parse(text);
      } catch {
        return;
      }
      if (typeof message !== 'object' || message === null) return;
      const record = message as Record<string, unknown>;
      connection.messages.push(record);
      const index = pending.findIndex((waiter) => waiter.type === record.type);
      if (index >= 0) pending.splice(index, 1)[0].resolve(record);
      else untaken.push(record);
    });
    socket.on('close', (code, reason) => resolveClosed({ code, reason: reason.toString() }));
    connections.push(connection);
    waiters.shift()?.(connection);
  });

  return {
    url: `ws://127.0.0.1:${port}/ws`,
    port,
    connections,
    nextConnection: (timeoutMs = 5000) => {
      const index = connections.length;
      return new Promise((resolve, reject) => {
        const timer = realSetTimeout(() => reject(new Error('no connection arrived')), timeoutMs);
        // A connection may already have arrived since the caller last looked.
        const check = () => {
          if (connections.length > index) {
            realClearTimeout(timer);
            resolve(connections[index]);
          } else {
            waiters.push(check);
          }
        };
        check();
      });
    },
    close: async () => {
      for (const client of server.clients) client.terminate();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

/** A TCP port on 127.0.0.1 with nothing listening: every connection is refused. */
export async function refusedPort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = (server.address() as { port: number }).port;
  await new Promise<void>((resolve) => server.close(() => resolve()));
  return port;
}

/**
 * A TCP server that accepts connections and never answers the WebSocket upgrade, so the socket
 * stays "opening". `resetFirst` connections are reset at once instead (a failed attempt).
 */
export async function silentServer(resetFirst = 0): Promise<{ port: number; accepted: () => number; close: () => Promise<void> }> {
  const sockets: Socket[] = [];
  let count = 0;
  const server: Server = createServer((socket) => {
    count += 1;
    if (count <= resetFirst) {
      socket.resetAndDestroy();
      return;
    }
    sockets.push(socket);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: (server.address() as { port: number }).port,
    accepted: () => count,
    close: async () => {
      for (const socket of sockets) socket.destroy();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

/** A binary output frame as a host writes it (see outputFrames.ts); `units` defaults to the data's. */
export function binaryOutputFrame(kind: number, sessionId: string, data: string, units = data.length): Uint8Array {
  const id = new TextEncoder().encode(sessionId);
  const text = new TextEncoder().encode(data);
  const bytes = new Uint8Array(6 + id.length + text.length);
  bytes.set([kind, units >>> 24, (units >>> 16) & 0xff, (units >>> 8) & 0xff, units & 0xff, id.length]);
  bytes.set(id, 6);
  bytes.set(text, 6 + id.length);
  return bytes;
}
