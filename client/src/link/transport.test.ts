import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ConnectionState } from './protocol';
import { WebSocketManager, buildConnectionUrl } from './transport';
import {
  installNodeWebSocket,
  refusedPort,
  silentServer,
  sleep,
  startLoopbackHost,
  until,
  type LoopbackHost,
} from './test-support/loopbackHost';

let opened: string[];
beforeAll(() => {
  opened = installNodeWebSocket();
});

interface Recorder {
  states: ConnectionState[];
  errors: string[];
  texts: string[];
  options: {
    onStateChange: (state: ConnectionState) => void;
    onError: (code: string, message: string) => void;
    onMessage: (text: string) => void;
  };
}

function recorder(): Recorder {
  const states: ConnectionState[] = [];
  const errors: string[] = [];
  const texts: string[] = [];
  return {
    states,
    errors,
    texts,
    options: {
      onStateChange: (state) => states.push(state),
      onError: (code, message) => errors.push(`${code}: ${message}`),
      onMessage: (text) => texts.push(text),
    },
  };
}

const managers: WebSocketManager[] = [];
function manager(options: ConstructorParameters<typeof WebSocketManager>[0]): WebSocketManager {
  const created = new WebSocketManager(options);
  managers.push(created);
  return created;
}

let logs: string[];
beforeEach(() => {
  opened.length = 0;
  logs = [];
  for (const level of ['info', 'warn', 'error', 'log'] as const) {
    vi.spyOn(console, level).mockImplementation((...parts: unknown[]) => {
      logs.push(parts.map(String).join(' '));
    });
  }
});
afterEach(() => {
  for (const created of managers.splice(0)) created.disconnect();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('connection URL', () => {
  it.each([
    ['empty token leaves the URL alone', 'ws://h.example/ws', '', 'http:', 'ws://h.example/ws'],
    ['token is percent-encoded', 'ws://h.example/ws', 'a/b c&d', 'http:', 'ws://h.example/ws?token=a%2Fb%20c%26d'],
    ['"?" is used whatever the URL holds', 'ws://h.example/ws?x=1', 't', 'http:', 'ws://h.example/ws?x=1?token=t'],
    ['local wss becomes ws', 'wss://localhost:7/ws', 't', 'http:', 'ws://localhost:7/ws?token=t'],
    ['loopback wss becomes ws', 'wss://127.0.0.1:7/ws', '', undefined, 'ws://127.0.0.1:7/ws'],
    ['local wss on an https page ends as wss', 'wss://127.0.0.1:7/ws', 't', 'https:', 'wss://127.0.0.1:7/ws?token=t'],
    ['remote ws on an https page becomes wss', 'ws://h.example/ws', '', 'https:', 'wss://h.example/ws'],
    ['remote ws on an http page stays', 'ws://h.example/ws', '', 'http:', 'ws://h.example/ws'],
    ['remote wss stays', 'wss://h.example/ws', '', 'http:', 'wss://h.example/ws'],
  ])('%s', (_name, url, token, protocol, expected) => {
    expect(buildConnectionUrl(url, token, protocol)).toBe(expected);
  });

  it('logs the mixed-content guard, never the token', () => {
    buildConnectionUrl('ws://h.example/ws', 'sekrit', 'https:');
    expect(logs).toEqual(['[WebSocketManager] ws->wss mixed-content guard']);
  });

  it('reads the page protocol when connecting', async () => {
    vi.stubGlobal('location', { protocol: 'https:' });
    const recording = recorder();
    const port = await refusedPort();
    manager({ url: `ws://127.0.0.1:${port}/ws`, token: 'tok', ...recording.options }).connect();
    expect(opened).toEqual([`wss://127.0.0.1:${port}/ws?token=tok`]);
  });
});

describe('with a live host', () => {
  let host: LoopbackHost;
  beforeEach(async () => {
    host = await startLoopbackHost();
  });
  afterEach(async () => {
    await host.close();
  });

  it('opens with the token query and delivers texts queued before the open first, in order', async () => {
    const recording = recorder();
    const transport = manager({ url: host.url, token: 'pair token', ...recording.options });
    transport.send('queued-1');
    transport.connect();
    transport.sendProtocol({ type: 'queued-2' });
    expect(transport.messageQueue).toHaveLength(2);
    const connection = await host.nextConnection();
    expect(connection.requestUrl).toBe('/ws?token=pair%20token');
    await until(() => transport.isConnected(), 5000, 'open');
    transport.send('after-open');
    await until(() => connection.frames.length === 3, 5000, 'frames');
    expect(connection.frames).toEqual(['queued-1', '{"type":"queued-2"}', 'after-open']);
    expect(transport.messageQueue).toEqual([]);
    expect(recording.states).toEqual(['connecting', 'connected']);
  });

  it.each([
    ['a host that answers the ping is kept', true],
    ['a host that answers nothing is replaced', false],
  ])('input without any frame back asks with a ping: %s', async (_name, answers) => {
    const recording = recorder();
    const transport = manager({ url: host.url, echoTimeoutMs: 60, ...recording.options });
    transport.connect();
    const connection = await host.nextConnection();
    await until(() => transport.isConnected(), 5000, 'open');
    transport.sendInput('a', 's-1');
    transport.sendInput('b', 's-1');
    const ping = await connection.next('ping', 2000);
    expect(ping).toEqual({ type: 'ping' });
    if (answers) {
      connection.send({ type: 'pong' });
      await sleep(250);
      expect(transport.getState()).toBe('connected');
      expect(host.connections).toHaveLength(1);
      expect(connection.messages.filter((message) => message.type === 'ping')).toHaveLength(1);
    } else {
      // The host sees the new socket before the client's open event: wait for both.
      await until(() => host.connections.length === 2 && transport.isConnected(), 5000, 'a new connection');
      expect(recording.errors).toContain('connect_stalled: The host stopped answering');
      expect(recording.states).toEqual(['connecting', 'connected', 'error', 'reconnecting', 'connecting', 'connected']);
      expect(await connection.closed).toBeTruthy();
    }
  });

  it('reports a 4002 close through onFatalClose and does not retry', async () => {
    const closes: string[] = [];
    const recording = recorder();
    const transport = manager({ url: host.url, ...recording.options, onFatalClose: (code, reason) => closes.push(`${code} ${reason}`) });
    transport.connect();
    const connection = await host.nextConnection();
    await until(() => transport.isConnected(), 5000, 'open');
    connection.socket.close(4002, 'taken over');
    await until(() => transport.getState() === 'disconnected', 5000, 'closed');
    expect(closes).toEqual(['4002 taken over']);
    expect(recording.errors).toEqual([]);
    transport.retryNow();
    await sleep(100);
    expect(host.connections).toHaveLength(1);
  });

  it('does nothing on connect() while the socket is opening', async () => {
    const recording = recorder();
    const transport = manager({ url: host.url, ...recording.options });
    transport.connect();
    transport.connect();
    await until(() => transport.isConnected());
    transport.connect();
    await sleep(50);
    expect(host.connections).toHaveLength(1);
    expect(recording.states).toEqual(['connecting', 'connected']);
  });

  it('hands every frame to onMessage as text', async () => {
    const recording = recorder();
    const transport = manager({ url: host.url, ...recording.options });
    transport.connect();
    const connection = await host.nextConnection();
    await until(() => transport.isConnected());
    connection.send('not json');
    connection.send({ type: 'output', data: 'hi' });
    connection.socket.send(Buffer.from('raw bytes \u00e9'), { binary: true });
    await until(() => recording.texts.length === 3);
    expect(recording.texts).toEqual(['not json', '{"type":"output","data":"hi"}', 'raw bytes \u00e9']);
  });

  it('hands binary frames, as they came, to onBinaryMessage when it is given', async () => {
    const recording = recorder();
    const frames: ArrayBuffer[] = [];
    const transport = manager({ url: host.url, ...recording.options, onBinaryMessage: (frame) => frames.push(frame) });
    transport.connect();
    const connection = await host.nextConnection();
    await until(() => transport.isConnected());
    connection.socket.send(Buffer.from([1, 0, 0xff, 0x80]), { binary: true });
    connection.send({ type: 'pong' });
    await until(() => recording.texts.length === 1);
    expect(frames.map((frame) => [...new Uint8Array(frame)])).toEqual([[1, 0, 0xff, 0x80]]);
    expect(recording.texts).toEqual(['{"type":"pong"}']);
  });

  it.each([
    ['sendInput', (t: WebSocketManager) => t.sendInput('ls\r', 's1'), { type: 'input', data: 'ls\r', session_id: 's1' }],
    ['sendAuth', (t: WebSocketManager) => t.sendAuth('p'), { type: 'auth', token: 'p' }],
    ['sendRefresh', (t: WebSocketManager) => t.sendRefresh('r', 's1'), { type: 'refresh', refreshToken: 'r', sessionId: 's1' }],
    ['sendRefresh without a session', (t: WebSocketManager) => t.sendRefresh('r', null), { type: 'refresh', refreshToken: 'r' }],
    ['sendPing', (t: WebSocketManager) => t.sendPing(), { type: 'ping' }],
    ['sendResize', (t: WebSocketManager) => t.sendResize(80, 24, 'fit', 120), { type: 'resize', cols: 80, rows: 24, mode: 'fit', comfortCols: 120 }],
    ['sendResize bare', (t: WebSocketManager) => t.sendResize(80, 24), { type: 'resize', cols: 80, rows: 24 }],
  ])('%s builds its message', async (_name, act, expected) => {
    const transport = manager({ url: host.url });
    transport.connect();
    const connection = await host.nextConnection();
    await until(() => transport.isConnected());
    act(transport);
    await until(() => connection.messages.length === 1);
    expect(connection.messages[0]).toEqual(expected);
  });

  it('reads its address again for each reconnection, so it names the session the client has now', async () => {
    let session = 'first';
    const transport = manager({ url: host.url, baseDelayMs: 20, target: () => ({ url: `${host.url}?session=${session}`, token: '' }) });
    transport.connect();
    const first = await host.nextConnection();
    expect(first.requestUrl).toBe('/ws?session=first');
    await until(() => transport.isConnected());
    // The host came back with a new session, and the client learned its id.
    session = 'second';
    const next = host.nextConnection();
    first.socket.terminate();
    expect((await next).requestUrl).toBe('/ws?session=second');
  });

  it('drops keystrokes while no socket is open, so a later connection never receives them', async () => {
    const transport = manager({ url: host.url, baseDelayMs: 20 });
    transport.connect();
    transport.sendInput('before-open', 's1');
    transport.sendPing();
    const first = await host.nextConnection();
    await until(() => transport.isConnected());
    expect(await first.next('ping')).toEqual({ type: 'ping' });
    // The host dropped the socket; the client has not heard of it yet.
    const second = host.nextConnection();
    first.socket.terminate();
    transport.sendInput('while-closing', 's1');
    await until(() => transport.getState() !== 'connected', 5000, 'the close');
    transport.sendInput('while-reconnecting', 's1');
    const reopened = await second;
    await until(() => transport.isConnected());
    transport.sendInput('after', 's2');
    expect(await reopened.next('input')).toEqual({ type: 'input', data: 'after', session_id: 's2' });
    expect(first.messages.map((message) => message.type)).toEqual(['ping']);
    expect(reopened.messages.map((message) => message.data)).toEqual(['after']);
    expect(transport.messageQueue).toEqual([]);
  });

  it('disconnect() closes with 1000 "Client disconnect" and reports nothing afterwards', async () => {
    const recording = recorder();
    const transport = manager({ url: host.url, ...recording.options });
    transport.connect();
    const connection = await host.nextConnection();
    await until(() => transport.isConnected());
    connection.send('late frame');
    transport.disconnect();
    expect(await connection.closed).toEqual({ code: 1000, reason: 'Client disconnect' });
    await sleep(100);
    expect(recording.states).toEqual(['connecting', 'connected', 'disconnected']);
    expect(recording.errors).toEqual([]);
    expect(recording.texts).toEqual([]);
    expect(host.connections).toHaveLength(1);
    transport.send('kept');
    expect(transport.messageQueue).toEqual(['kept']);
  });

  it.each([4001, 4002])('stops for good after close code %i', async (code) => {
    const recording = recorder();
    const transport = manager({ url: host.url, baseDelayMs: 10, ...recording.options });
    transport.connect();
    const connection = await host.nextConnection();
    await until(() => transport.isConnected());
    connection.socket.close(code, 'go away');
    await until(() => transport.getState() === 'disconnected');
    await sleep(100);
    expect(recording.states).toEqual(['connecting', 'connected', 'disconnected']);
    expect(recording.errors).toEqual([]);
    expect(transport.shouldReconnect).toBe(false);
    expect(transport.reconnectTimer).toBeNull();
    expect(host.connections).toHaveLength(1);
    expect(logs).toContain(`[WebSocketManager] Fatal close, not reconnecting: ${code}`);
  });

  it('reports any other close, reconnects and resets the retry count on open', async () => {
    const recording = recorder();
    const transport = manager({ url: host.url, baseDelayMs: 20, ...recording.options });
    transport.connect();
    const first = await host.nextConnection();
    await until(() => transport.isConnected());
    const second = host.nextConnection();
    first.socket.close(1011, '');
    await second;
    await until(() => transport.isConnected() && transport.retryCount === 0, 5000, 'reopen');
    expect(recording.errors).toEqual(['connect_error: WebSocket closed: code=1011 no reason']);
    expect(recording.states).toEqual(['connecting', 'connected', 'error', 'reconnecting', 'connecting', 'connected']);
    expect(logs.some((line) => /^\[WebSocketManager\] Disconnected: code=1011 reason="no reason" wasClean=true time=\d{4}-\d\d-\d\dT/.test(line))).toBe(true);
    expect(logs).toContain('[WebSocketManager] Reconnecting in 20ms (attempt 1)');
  });
});

describe('failures', () => {
  it.each([
    ['without end by default', undefined, 14],
    ['up to a given number of attempts', 10, 10],
  ])('retries a refusing host %s, 1 s doubling to a 30 s ceiling', async (_name, maxRetries, attempts) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const port = await refusedPort();
    const recording = recorder();
    const transport = manager({ url: `ws://127.0.0.1:${port}/ws`, maxRetries, ...recording.options });
    transport.connect();
    const delays: number[] = [];
    for (let attempt = 1; attempt <= attempts; attempt += 1) {
      await until(() => transport.getState() === 'reconnecting' && transport.retryCount === attempt, 5000, `retry ${attempt}`);
      const line = logs.filter((entry) => entry.startsWith('[WebSocketManager] Reconnecting in')).at(-1) ?? '';
      const delay = Number(/in (\d+)ms \(attempt (\d+)\)/.exec(line)?.[1]);
      expect(line).toContain(`(attempt ${attempt})`);
      delays.push(delay);
      const attemptsSoFar = opened.length;
      vi.advanceTimersByTime(delay - 1);
      expect(opened).toHaveLength(attemptsSoFar);
      vi.advanceTimersByTime(1);
      expect(opened).toHaveLength(attemptsSoFar + 1);
    }
    expect(delays.slice(0, 10)).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000, 30000]);
    expect(delays.slice(10).every((delay) => delay === 30000)).toBe(true);
    expect(recording.errors.slice(0, 3)).toEqual([
      'connect_error: WebSocket connection failed',
      'connect_error: WebSocket connection error',
      expect.stringMatching(/^connect_error: WebSocket closed: code=1006 /),
    ]);
    expect(recording.states.slice(0, 4)).toEqual(['connecting', 'error', 'reconnecting', 'connecting']);
    if (maxRetries === undefined) {
      await until(() => transport.getState() === 'reconnecting' && transport.retryCount === attempts + 1, 5000, 'still trying');
      expect(transport.shouldReconnect).toBe(true);
      expect(logs).not.toContain('[WebSocketManager] Max retries reached');
    } else {
      await until(() => transport.getState() === 'disconnected', 5000, 'give up');
      expect(opened).toHaveLength(attempts + 1);
      expect(logs).toContain('[WebSocketManager] Max retries reached');
      expect(transport.shouldReconnect).toBe(false);
      expect(vi.getTimerCount()).toBe(0);
    }
  });

  it('gives a socket 8 s to open, then reports connect_timeout and tries again', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const server = await silentServer();
    try {
      const recording = recorder();
      const transport = manager({ url: `ws://127.0.0.1:${server.port}/ws`, ...recording.options });
      transport.connect();
      await until(() => server.accepted() === 1);
      vi.advanceTimersByTime(7999);
      expect(transport.getState()).toBe('connecting');
      vi.advanceTimersByTime(1);
      expect(recording.errors).toEqual(['connect_timeout: Handshake timed out']);
      expect(recording.states).toEqual(['connecting', 'error', 'reconnecting']);
      expect(logs).toContain('[WebSocketManager] Handshake timeout (8s)');
      expect(transport.ws).toBeNull();
      vi.advanceTimersByTime(1000);
      await until(() => server.accepted() === 2, 5000, 'second attempt');
      expect(transport.getState()).toBe('connecting');
    } finally {
      await server.close();
    }
  });

  it('tries again after a time-out during a back-off attempt, and at once on retryNow', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const server = await silentServer(1);
    try {
      const recording = recorder();
      const transport = manager({ url: `ws://127.0.0.1:${server.port}/ws`, ...recording.options });
      transport.connect();
      await until(() => transport.getState() === 'reconnecting', 5000, 'first failure');
      vi.advanceTimersByTime(1000);
      await until(() => server.accepted() === 2, 5000, 'second attempt');
      vi.advanceTimersByTime(8000);
      expect(recording.errors.at(-1)).toBe('connect_timeout: Handshake timed out');
      expect(transport.getState()).toBe('reconnecting');
      expect(transport.retryCount).toBe(2);
      expect(transport.nextAttemptAt).not.toBeNull();
      // The back-off is 2 s now; retryNow does not wait for it.
      transport.retryNow();
      await until(() => server.accepted() === 3, 5000, 'third attempt at once');
      expect(transport.reconnectTimer).toBeNull();
      // While that attempt is still opening, another retryNow opens nothing more.
      transport.retryNow();
      await sleep(50);
      expect(server.accepted()).toBe(3);
    } finally {
      await server.close();
    }
  });

  it('reports an exception while creating the socket without leaking the token', () => {
    const recording = recorder();
    const transport = manager({ url: 'not a url', token: 'sekrit', ...recording.options });
    transport.connect();
    expect(recording.errors).toEqual(['connect_error: WebSocket connection error']);
    expect(recording.states).toEqual(['connecting', 'error']);
    expect(transport.reconnectTimer).toBeNull();
    expect(logs.some((line) => line.startsWith('[WebSocketManager] Connection error:'))).toBe(true);
    expect(logs.join('\n')).not.toContain('sekrit');
  });
});
