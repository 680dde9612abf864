// A scripted host for browser tests: serves the built client tree over HTTP on 127.0.0.1 and
// accepts WebSocket connections on any path, handing each connection to the test. Extra HTTP
// routes (the pairing endpoints, say) are answered by the test's own handlers.
import { createServer, type IncomingMessage, type ServerResponse, type Server } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocketServer, type WebSocket } from 'ws';

export const SERVED_ROOT =
  process.env.QUORVEX_SERVED_DIR ?? fileURLToPath(new URL('../../../build/served', import.meta.url));

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

export type RouteHandler = (
  request: IncomingMessage,
  response: ServerResponse,
  url: URL,
) => void | boolean | Promise<void | boolean>;

export interface HostConnection {
  socket: WebSocket;
  url: URL;
  /** Every parsed message the client sent on this connection, in order. */
  received: Array<Record<string, unknown>>;
  send(message: unknown): void;
  /** Resolves with the oldest not yet consumed message of this type, waiting for it if needed. */
  next(type: string, timeoutMs?: number): Promise<Record<string, unknown>>;
}

export interface ScriptedHost {
  origin: string;
  wsUrl: string;
  port: number;
  connections: HostConnection[];
  /** Called for every new WebSocket connection. */
  onConnection: (connection: HostConnection) => void;
  /** Checked before static files; a handler returning true (or ending the response) wins. */
  routes: Map<string, RouteHandler>;
  nextConnection(timeoutMs?: number): Promise<HostConnection>;
  close(): Promise<void>;
}

async function serveStatic(root: string, pathname: string, response: ServerResponse): Promise<void> {
  const clean = normalize(decodeURIComponent(pathname)).replace(/^(\.\.[/\\])+/, '');
  const candidates = [clean, join(clean, 'index.html'), '/index.html'];
  for (const candidate of candidates) {
    const file = join(root, candidate);
    if (!file.startsWith(root)) continue;
    try {
      const info = await stat(file);
      if (!info.isFile()) continue;
      const body = await readFile(file);
      response.writeHead(200, { 'content-type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
      return;
    } catch {
      // try the next candidate
    }
  }
  response.writeHead(404, { 'content-type': 'text/plain' });
  response.end('not found');
}

export async function startScriptedHost(options: { root?: string } = {}): Promise<ScriptedHost> {
  const root = options.root ?? SERVED_ROOT;
  const routes = new Map<string, RouteHandler>();
  const connections: HostConnection[] = [];
  const connectionWaiters: Array<(connection: HostConnection) => void> = [];

  const server: Server = createServer((request, response) => {
    const url = new URL(request.url ?? '/', 'http://127.0.0.1');
    const route = routes.get(url.pathname);
    void (async () => {
      if (route) {
        const handled = await route(request, response, url);
        if (handled !== false || response.writableEnded) return;
      }
      await serveStatic(root, url.pathname, response);
    })();
  });
  const wss = new WebSocketServer({ server, maxPayload: 64 * 1024 * 1024 });

  const host: ScriptedHost = {
    origin: '',
    wsUrl: '',
    port: 0,
    connections,
    routes,
    onConnection: () => {},
    nextConnection(timeoutMs = 10_000) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no connection arrived')), timeoutMs);
        connectionWaiters.push((connection) => {
          clearTimeout(timer);
          resolve(connection);
        });
      });
    },
    async close() {
      for (const client of wss.clients) client.terminate();
      await new Promise<void>((resolve) => wss.close(() => resolve()));
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };

  wss.on('connection', (socket, request) => {
    const url = new URL(request.url ?? '/', 'http://127.0.0.1');
    const waiters: Array<{ type: string; resolve: (message: Record<string, unknown>) => void }> = [];
    const unconsumed: Array<Record<string, unknown>> = [];
    const connection: HostConnection = {
      socket,
      url,
      received: [],
      send(message) {
        socket.send(typeof message === 'string' ? message : JSON.stringify(message));
      },
      next(type, timeoutMs = 10_000) {
        const index = unconsumed.findIndex((message) => message.type === type);
        if (index >= 0) return Promise.resolve(unconsumed.splice(index, 1)[0]);
        return new Promise((resolve, reject) => {
          const timer = setTimeout(() => reject(new Error(`no "${type}" message arrived`)), timeoutMs);
          waiters.push({
            type,
            resolve: (message) => {
              clearTimeout(timer);
              resolve(message);
            },
          });
        });
      },
    };
    socket.on('message', (data) => {
      let message: Record<string, unknown>;
      try {
        message = JSON.parse(data.toString()) as Record<string, unknown>;
      } catch {
        return;
      }
      connection.received.push(message);
      const index = waiters.findIndex((waiter) => waiter.type === message.type);
      if (index >= 0) waiters.splice(index, 1)[0].resolve(message);
      else unconsumed.push(message);
    });
    connections.push(connection);
    host.onConnection(connection);
    const waiter = connectionWaiters.shift();
    if (waiter) waiter(connection);
  });

  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('scripted host has no port');
  host.port = address.port;
  host.origin = `http://127.0.0.1:${address.port}`;
  host.wsUrl = `ws://127.0.0.1:${address.port}/ws`;
  return host;
}
