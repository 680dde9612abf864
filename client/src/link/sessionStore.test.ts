import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { debugState } from './debugState';
import {
  LINES_NOTICE_MS,
  LOCAL_BUFFER_LIMIT,
  discardHeldOutput,
  dispatchHostMessage,
  initialTerminalSize,
  onSessionSwitch,
  resetSessionRoutingForTests,
  trimEchoBuffer,
  useSessionStore,
} from './sessionStore';
import { REFRESH_TOKEN_KEY, SESSION_ID_KEY, WS_URL_KEY, WebVault, setVaultForTesting } from './vault';
import { binaryOutputFrame, installNodeWebSocket, sleep, startLoopbackHost, until, type LoopbackConnection, type LoopbackHost } from './test-support/loopbackHost';
import { heldSecureStore, memorySecureStore, memoryStorage, type MemorySecureStore } from './test-support/stores';

const store = useSessionStore;

let host: LoopbackHost;
let secrets: MemorySecureStore;
let storage: Storage;
let logs: string[];

beforeAll(() => {
  installNodeWebSocket();
});

beforeEach(async () => {
  host = await startLoopbackHost();
  secrets = memorySecureStore();
  setVaultForTesting(new WebVault({ secureStore: secrets }));
  storage = memoryStorage();
  vi.stubGlobal('localStorage', storage);
  logs = [];
  for (const level of ['info', 'warn', 'error', 'log'] as const) {
    vi.spyOn(console, level).mockImplementation((...parts: unknown[]) => {
      logs.push(parts.map(String).join(' '));
    });
  }
  Object.assign(debugState, { auth: '--', spawn: 'none', outCount: 0, outBytes: 0, inCount: 0, lastInHex: '--', rows: 0, cols: 0 });
});

afterEach(async () => {
  resetSessionRoutingForTests();
  store.getState().disconnect();
  store.setState(store.getInitialState(), true);
  discardHeldOutput();
  setVaultForTesting(null);
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  await host.close();
});

/** Connects the store and answers with `welcome`; resolves with the host's side. */
async function connectWithWelcome(token: string, sessionId: string | null = 's1'): Promise<LoopbackConnection> {
  store.getState().connect(host.url, token);
  const connection = await host.nextConnection();
  await until(() => store.getState().connectionState === 'connected', 5000, 'connected');
  connection.send(sessionId === null ? { type: 'welcome' } : { type: 'welcome', session_id: sessionId });
  return connection;
}

/** Full handshake with a refresh token already stored; resolves once the spawn went out. */
async function authenticated(sessionId = 's1'): Promise<LoopbackConnection> {
  secrets.secrets.set(REFRESH_TOKEN_KEY, 'stored-refresh');
  const connection = await connectWithWelcome('stored-refresh', sessionId);
  await connection.next('refresh');
  connection.send({ type: 'auth_result', ok: true });
  await connection.next('spawn');
  return connection;
}

/** Output handed to a view, as text. */
const text = (data: string | Uint8Array): string => (typeof data === 'string' ? data : new TextDecoder().decode(data));

describe('opening handshake', () => {
  it('answers welcome with auth after pairing, then stores the credentials and spawns', async () => {
    store.getState().setPairingToken('PAIR-SECRET');
    const connection = await connectWithWelcome('PAIR-SECRET');
    expect(connection.requestUrl).toBe('/ws?token=PAIR-SECRET');
    expect(await connection.next('auth')).toEqual({ type: 'auth', token: 'PAIR-SECRET' });
    connection.send({ type: 'auth_result', ok: true, refreshToken: 'REFRESH-SECRET' });
    expect(await connection.next('spawn')).toEqual({ type: 'spawn', cols: 80, rows: 24, session_id: 's1', comfortCols: 120 });
    expect(connection.messages.map((message) => message.type)).toEqual(['auth', 'spawn']);
    await until(() => storage.getItem(WS_URL_KEY) !== null);
    expect(secrets.secrets.get(REFRESH_TOKEN_KEY)).toBe('REFRESH-SECRET');
    expect(storage.getItem(WS_URL_KEY)).toBe(host.url);
    expect(storage.getItem(SESSION_ID_KEY)).toBe('s1');
    expect(storage.getItem(REFRESH_TOKEN_KEY)).toBeNull();
    expect(store.getState()).toMatchObject({ connectionState: 'connected', currentSessionId: 's1', spawnSent: true });
    expect(debugState).toMatchObject({ auth: 'ok', spawn: 'sent', cols: 80, rows: 24 });
    expect(logs).toContain('[ZQX-DBG] spawn: sending spawn cols=80 rows=24 session_id=s1');
    // No secret in any log line.
    expect(logs.join('\n')).not.toMatch(/PAIR-SECRET|REFRESH-SECRET/);
  });

  it('prefers the stored refresh token over a pairing token', async () => {
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'stored-refresh');
    store.getState().setPairingToken('pair');
    const connection = await connectWithWelcome('pair');
    expect(await connection.next('refresh')).toEqual({ type: 'refresh', refreshToken: 'stored-refresh', sessionId: 's1' });
    expect(connection.messages.some((message) => message.type === 'auth')).toBe(false);
  });

  it('keeps the token out of the URL once the host said it takes it from the first message', async () => {
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'stored-refresh');
    // A host that says nothing gets the token in the URL, as before.
    let connection = await connectWithWelcome('stored-refresh');
    expect(connection.requestUrl).toBe('/ws?token=stored-refresh');
    await connection.next('refresh');
    connection.send({ type: 'welcome', session_id: 's1', token_in_url: false });
    await connection.next('refresh');
    connection.send({ type: 'auth_result', ok: true, refreshToken: 'next' });
    await connection.next('spawn');

    // From then on: the last session's id in the URL, the token only in `refresh`.
    store.getState().connectRefresh(host.url, 'next');
    connection = await host.nextConnection();
    expect(connection.requestUrl).toBe('/ws?session=s1');
    connection.send({ type: 'welcome', session_id: 's1', token_in_url: false });
    expect(await connection.next('refresh')).toEqual({ type: 'refresh', refreshToken: 'next', sessionId: 's1' });

    // A welcome that no longer says so brings the URL token back on the next connection.
    connection.send({ type: 'welcome', session_id: 's1' });
    await until(() => storage.getItem('quorvex-token-in-message') === null, 2000, 'flag dropped');
    store.getState().connectRefresh(host.url, 'next');
    connection = await host.nextConnection();
    expect(connection.requestUrl).toBe('/ws?token=next');
  });

  it('leaves sessionId out of refresh and spawns nothing when welcome had no session id', async () => {
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'stored-refresh');
    const connection = await connectWithWelcome('stored-refresh', null);
    expect(await connection.next('refresh')).toEqual({ type: 'refresh', refreshToken: 'stored-refresh' });
    connection.send({ type: 'auth_result', ok: true });
    await until(() => debugState.spawn !== 'none');
    await sleep(50);
    expect(debugState.spawn).toBe('skipped(ws=true,sid=false,sent=false)');
    expect(logs).toContain('[ZQX-DBG] spawn: NOT sent (wsManager=true sid=null spawnSent=false)');
    expect(connection.messages.map((message) => message.type)).toEqual(['refresh']);
  });

  it('sends nothing and warns when it has neither token', async () => {
    const connection = await connectWithWelcome('');
    await until(() => logs.some((line) => line.includes('no refresh token AND no pairing token')));
    expect(logs).toContain('[ZQX-DBG] welcome: no refresh token AND no pairing token — auth will fail');
    await sleep(50);
    expect(connection.messages).toEqual([]);
  });

  it('starts over on a second welcome, spawns once per welcome, keeps the stored token without a new one', async () => {
    const connection = await authenticated('s1');
    connection.send({ type: 'auth_result', ok: true });
    connection.send({ type: 'welcome', session_id: 's2' });
    expect(await connection.next('refresh')).toEqual({ type: 'refresh', refreshToken: 'stored-refresh', sessionId: 's2' });
    connection.send({ type: 'auth_result', ok: true });
    expect(await connection.next('spawn')).toMatchObject({ session_id: 's2' });
    await sleep(50);
    expect(connection.messages.map((message) => message.type)).toEqual(['refresh', 'spawn', 'refresh', 'spawn']);
    expect(secrets.secrets.get(REFRESH_TOKEN_KEY)).toBe('stored-refresh');
  });

  it('drops the saved credentials on a failed authentication but leaves the socket open', async () => {
    storage.setItem(REFRESH_TOKEN_KEY, 'legacy-copy');
    const connection = await authenticated();
    await until(() => storage.getItem(WS_URL_KEY) !== null);
    connection.send({ type: 'auth_result', ok: false, reason: 'token revoked' });
    await until(() => store.getState().connectionState === 'disconnected');
    await sleep(20);
    expect(logs).toContain('[sessionStore] Auth failed: token revoked');
    expect(debugState.auth).toBe('fail');
    expect(secrets.secrets.has(REFRESH_TOKEN_KEY)).toBe(false);
    expect(storage.getItem(WS_URL_KEY)).toBeNull();
    expect(storage.getItem(SESSION_ID_KEY)).toBeNull();
    expect(storage.getItem(REFRESH_TOKEN_KEY)).toBeNull();
    const { getVault } = await import('./vault');
    expect(await getVault().get(WS_URL_KEY)).toBeNull();
    expect(await getVault().get(REFRESH_TOKEN_KEY)).toBeNull();
    expect(store.getState().wsManager?.getState()).toBe('connected');
  });

  it('sends the answer to the transport that received the welcome, even once replaced', async () => {
    const held = heldSecureStore();
    held.secrets.set(REFRESH_TOKEN_KEY, 'stored-refresh');
    setVaultForTesting(new WebVault({ secureStore: held }));
    const first = await connectWithWelcome('stored-refresh');
    await sleep(30);
    const firstManager = store.getState().wsManager;
    store.getState().connect(host.url, 'stored-refresh');
    const second = await host.nextConnection();
    held.release();
    await until(() => (firstManager?.messageQueue.length ?? 0) > 0, 5000, 'queued refresh');
    expect(JSON.parse(firstManager!.messageQueue[0])).toMatchObject({ type: 'refresh', sessionId: 's1' });
    await sleep(50);
    expect(second.messages).toEqual([]);
    expect(first.messages).toEqual([]);
  });
});

describe('output and the line list', () => {
  it.each([
    ['whole buffer echoed', 'ls', 'ls', ''],
    ['echo followed by more output', 'ls', 'ls\r\nfile', ''],
    ['partly echoed', 'abc', 'abX', 'c'],
    ['nothing in common', 'abc', 'xyz', 'abc'],
    ['empty output never trims', 'abc', '', 'abc'],
    ['empty buffer', '', 'abc', ''],
  ])('echo trimming: %s', (_name, buffer, data, expected) => {
    expect(trimEchoBuffer(buffer, data)).toBe(expected);
    store.setState({ localBuffer: buffer, currentSessionId: 's' });
    dispatchHostMessage(JSON.stringify({ type: 'output', data, session_id: 's' }));
    expect(store.getState().localBuffer).toBe(expected);
  });

  it.each([
    ['?debug=1', ['[ZQX-DBG] output: session=s len=2', '[ZQX-DBG] scrollback: session=s len=2']],
    ['?x=1', []],
  ])('logs one diagnostics line per output frame only with debug=1 (query %s)', (search, expected) => {
    vi.stubGlobal('location', { search });
    store.setState({ currentSessionId: 's' });
    dispatchHostMessage(JSON.stringify({ type: 'output', data: 'ab', session_id: 's' }));
    dispatchHostMessage(JSON.stringify({ type: 'scrollback', data: 'cd', session_id: 's' }));
    expect(logs).toEqual(expected);
    expect(debugState).toMatchObject({ outCount: 2, outBytes: 4 });
  });

  it('scrollback reaches the terminal without trimming the echo buffer', () => {
    vi.stubGlobal('location', { search: '?debug=1' });
    const written: Array<string | Uint8Array> = [];
    store.setState({ localBuffer: 'ls', currentSessionId: 's', rawOutputHandler: (data) => written.push(data) });
    dispatchHostMessage(JSON.stringify({ type: 'scrollback', data: 'ls', session_id: 's' }));
    expect(store.getState().localBuffer).toBe('ls');
    expect(written).toEqual(['ls']);
    expect(debugState).toMatchObject({ outCount: 1, outBytes: 2 });
    expect(logs).toContain('[ZQX-DBG] scrollback: session=s len=2');
  });

  it('holds output that arrives before a terminal registers, delivers it once, and drops it on a new connection', async () => {
    // Scrollback answers the spawn at once, usually before the terminal view has mounted.
    store.setState({ currentSessionId: 's' });
    dispatchHostMessage(JSON.stringify({ type: 'scrollback', data: 'earlier output\r\n', session_id: 's' }));
    dispatchHostMessage(JSON.stringify({ type: 'output', data: '$ ', session_id: 's' }));
    const written: Array<string | Uint8Array> = [];
    store.getState().setRawOutputHandler((data) => written.push(data));
    expect(written).toEqual(['earlier output\r\n', '$ ']);
    store.getState().setRawOutputHandler(null);
    store.getState().setRawOutputHandler((data) => written.push(data));
    expect(written).toHaveLength(2);

    store.getState().setRawOutputHandler(null);
    dispatchHostMessage(JSON.stringify({ type: 'output', data: 'old host', session_id: 's' }));
    store.getState().connect(host.url, 'pairing-token');
    const later: Array<string | Uint8Array> = [];
    store.getState().setRawOutputHandler((data) => later.push(data));
    expect(later).toEqual([]);
  });

  it('acknowledges output once the terminal parsed it, to a host that announced a window', async () => {
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'stored-refresh');
    store.getState().connect(host.url, 'stored-refresh');
    const connection = await host.nextConnection();
    await until(() => store.getState().connectionState === 'connected', 5000, 'connected');
    connection.send({ type: 'welcome', session_id: 's1', output_window: 4000 });
    await connection.next('refresh');
    connection.send({ type: 'auth_result', ok: true });
    // The opt-in goes out before the spawn, so that the host paces everything it streams.
    expect(await connection.next('output_ack')).toEqual({ type: 'output_ack', session_id: 's1', length: 0 });
    await connection.next('spawn');

    const parsed: Array<() => void> = [];
    const panel: Array<() => void> = [];
    store.getState().setRawOutputHandler((_data, done) => parsed.push(done!));
    const stopWatching = store.getState().watchSession('s2', (_data, done) => panel.push(done!));
    connection.send({ type: 'output', session_id: 's1', data: 'x'.repeat(600) });
    connection.send({ type: 'output', session_id: 's2', data: 'é'.repeat(1500) });
    connection.send({ type: 'output', session_id: 's3', data: 'nobody shows this' });
    await until(() => parsed.length === 1 && panel.length === 1, 5000, 'output handed over');
    expect(await connection.next('output_ack')).toEqual({ type: 'output_ack', session_id: 's3', length: 17 });
    parsed[0]();
    panel[0]();
    // A quarter window (1500 code units) goes at once; the rest after a short wait.
    expect(await connection.next('output_ack')).toEqual({ type: 'output_ack', session_id: 's2', length: 1500 });
    expect(await connection.next('output_ack')).toEqual({ type: 'output_ack', session_id: 's1', length: 600 });
    stopWatching();
  });

  it('asks a host that offers it for binary output frames, and takes them as the messages they stand for', async () => {
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'stored-refresh');
    store.getState().connect(host.url, 'stored-refresh');
    const connection = await host.nextConnection();
    await until(() => store.getState().connectionState === 'connected', 5000, 'connected');
    connection.send({ type: 'welcome', session_id: 's1', output_window: 4000, binary_output: true });
    await connection.next('refresh');
    connection.send({ type: 'auth_result', ok: true });
    await connection.next('spawn');
    // Both asks go out before the spawn: everything the host streams comes paced and binary.
    expect(connection.messages.map((message) => message.type).slice(-3)).toEqual(['output_binary', 'output_ack', 'spawn']);
    expect(await connection.next('output_ack')).toEqual({ type: 'output_ack', session_id: 's1', length: 0 });

    // The views are handed the bytes; the text is decoded where it is read.
    const terminal: Array<[string | Uint8Array, () => void]> = [];
    const panel: Array<string | Uint8Array> = [];
    const seen: unknown[] = [];
    const stopListening = store.getState().addGenericListener((message) => seen.push(message));
    store.getState().setRawOutputHandler((data, done) => terminal.push([data, done!]));
    const stopWatching = store.getState().watchSession('s2', (data, done) => {
      panel.push(data);
      done?.();
    });
    const shown = 'ol\u00e1 \u20ac \u{1f600}\r\n\x1b[1;31m$ \x1b[0m';
    connection.socket.send(binaryOutputFrame(1, 's1', shown), { binary: true });
    connection.socket.send(binaryOutputFrame(2, 's2', 'panel'), { binary: true });
    // The length acknowledged is the host's count from the frame.
    connection.socket.send(binaryOutputFrame(1, 's3', 'nobody shows this', 99), { binary: true });
    connection.socket.send(new Uint8Array([7, 0]), { binary: true });
    await until(() => terminal.length === 1 && panel.length === 1, 5000, 'output handed over');
    expect(terminal[0][0]).toBeInstanceOf(Uint8Array);
    expect(new TextDecoder().decode(terminal[0][0] as Uint8Array)).toBe(shown);
    expect(panel.map(text)).toEqual(['panel']);
    expect(seen.map((message) => ({ ...(message as object), bytes: undefined }))).toContainEqual(
      expect.objectContaining({ type: 'scrollback', session_id: 's2', data: 'panel' }),
    );
    terminal[0][1]();
    const acks = new Map<unknown, unknown>();
    while (acks.size < 3) {
      const ack = await connection.next('output_ack');
      acks.set(ack.session_id, ack.length);
    }
    expect(acks).toEqual(new Map([['s1', shown.length], ['s2', 5], ['s3', 99]]));
    await until(() => store.getState().lines.length === 2, 5000, 'the unreadable frame as a line');
    expect(store.getState().lines.map((line) => line.text)).toEqual([shown, '\x07\x00']);
    stopWatching();
    stopListening();
  });

  it('sends no acknowledgement, and asks for no binary frames, to a host that announced neither', async () => {
    const connection = await authenticated();
    store.getState().setRawOutputHandler((_data, done) => done?.());
    connection.send({ type: 'output', session_id: 's1', data: 'hello' });
    await until(() => store.getState().lines.length > 0, 5000, 'output');
    await sleep(100);
    expect(connection.messages.some((message) => message.type === 'output_ack' || message.type === 'output_binary')).toBe(false);
  });

  it('keeps the newest 501 lines of 600 outputs, ids counting on after clearLines', () => {
    const written: Array<string | Uint8Array> = [];
    store.getState().setRawOutputHandler((data) => written.push(data));
    for (let index = 1; index <= 600; index += 1) dispatchHostMessage(JSON.stringify({ type: 'output', data: `#${index}` }));
    const { lines } = store.getState();
    expect(lines).toHaveLength(501);
    expect(lines[0].text).toBe('#100');
    expect(lines[500].text).toBe('#600');
    expect(lines[500].id - lines[0].id).toBe(500);
    expect(lines[500]).toMatchObject({ type: 'output', timestamp: expect.any(Number) });
    expect(written).toHaveLength(600);
    expect(debugState.outCount).toBe(600);
    const lastId = lines[500].id;
    store.getState().clearLines();
    store.getState().addTerminalLine('after');
    expect(store.getState().lines).toEqual([expect.objectContaining({ id: lastId + 1, text: 'after' })]);
  });

  it('tells subscribers of output lines in one batched notice, not once per frame', async () => {
    let notices = 0;
    let seenLines: unknown = null;
    const stop = store.subscribe((state) => {
      notices += 1;
      seenLines = state.lines;
    });
    const written: Array<string | Uint8Array> = [];
    store.getState().setRawOutputHandler((data) => written.push(data));
    notices = 0;
    store.setState({ localBuffer: 'ab' });
    notices = 0;
    for (let index = 0; index < 50; index += 1) dispatchHostMessage(JSON.stringify({ type: 'output', data: `a${index}` }));
    // Frames reach the terminal and the record at once; the echo buffer is trimmed without a notice.
    expect(written).toHaveLength(50);
    expect(store.getState().lines).toHaveLength(50);
    expect(store.getState().localBuffer).toBe('b');
    expect(notices).toBe(0);
    await sleep(LINES_NOTICE_MS + 100);
    stop();
    expect(notices).toBe(1);
    expect((seenLines as Array<{ text: string }>).at(-1)?.text).toBe('a49');
  });

  it('replaces list fields and keeps whole records', () => {
    const before = store.getState().fleetSessions;
    dispatchHostMessage(JSON.stringify({ type: 'sessions_list', sessions: [{ id: 'a' }] }));
    dispatchHostMessage(JSON.stringify({ type: 'workspaces_list', workspaces: [{ id: 'w' }] }));
    dispatchHostMessage(JSON.stringify({ type: 'usage_info', session_seconds: 5, day_seconds: 9 }));
    dispatchHostMessage(JSON.stringify({ type: 'viral_card', agent_name: 'kimi', exit_code: 0 }));
    const state = store.getState();
    expect(before).toEqual([]);
    expect(state.fleetSessions).toEqual([{ id: 'a' }]);
    expect(state.workspaces).toEqual([{ id: 'w' }]);
    expect(state.usageInfo).toEqual({ type: 'usage_info', session_seconds: 5, day_seconds: 9 });
    expect(state.viralCardData).toEqual({ type: 'viral_card', agent_name: 'kimi', exit_code: 0 });
  });

  it('logs a host error and changes nothing', () => {
    const before = store.getState();
    dispatchHostMessage(JSON.stringify({ type: 'error', code: 'E_X', message: 'broken' }));
    expect(logs).toEqual(['[sessionStore] Server error: E_X broken']);
    expect(store.getState()).toBe(before);
  });
});

describe('bad input', () => {
  const sixteenMiB = 'x'.repeat(16 * 1024 * 1024);
  it.each([
    // frame, offered to listeners, kept as a line
    ['not JSON', 'hello $ ', false, true],
    ['JSON null', 'null', true, true],
    ['an array', '[1,2]', true, false],
    ['a number', '42', true, false],
    ['a string', '"text"', true, false],
    ['an object without type', '{"data":"x"}', true, false],
    ['an unknown type', '{"type":"mystery","data":"x"}', true, false],
    ['output without data', '{"type":"output","session_id":"s"}', true, true],
    ['output with numeric data', '{"type":"output","data":5}', true, true],
    ['alert with a string timestamp', '{"type":"alert","id":"a","event":"e","title":"t","detail":"d","timestamp":"now"}', true, false],
    ['sessions_list without a list', '{"type":"sessions_list","sessions":"x"}', true, true],
    ['auth_result without a boolean ok', '{"type":"auth_result","ok":"yes"}', true, true],
    ['a 16 MiB frame that is not JSON', sixteenMiB, false, true],
  ])('%s: never throws', (_name, frame, offered, kept) => {
    const seen: unknown[] = [];
    const written: Array<string | Uint8Array> = [];
    store.getState().addGenericListener(() => {
      throw new Error('listener failure');
    });
    store.getState().addGenericListener((message) => seen.push(message));
    store.setState({ rawOutputHandler: (data) => written.push(data) });
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'kept');
    expect(() => dispatchHostMessage(frame)).not.toThrow();
    expect(seen).toHaveLength(offered ? 1 : 0);
    const lines = store.getState().lines;
    expect(lines.length).toBe(kept ? 1 : 0);
    if (kept) expect(lines[0].text === frame).toBe(true);
    expect(written).toEqual([]);
    expect(secrets.secrets.get(REFRESH_TOKEN_KEY)).toBe('kept');
    expect(store.getState().connectionState).toBe('disconnected');
  });

  it('goes on after a 16 MiB output frame on a live connection', async () => {
    const connection = await authenticated();
    const sizes: number[] = [];
    store.getState().setRawOutputHandler((data) => sizes.push(data.length));
    connection.send({ type: 'output', data: sixteenMiB, session_id: 's1' });
    connection.send('{"broken');
    connection.send({ type: 'output', data: 'next', session_id: 's1' });
    await until(() => sizes.length === 2, 10_000, 'both outputs');
    expect(sizes).toEqual([16 * 1024 * 1024, 4]);
    expect(store.getState().lines.map((line) => line.text.length)).toEqual([16 * 1024 * 1024, 8, 4]);
    expect(store.getState().connectionState).toBe('connected');
    // 16 MiB through a loopback socket and JSON takes seconds on a loaded machine: the wait above
    // bounds it, not the default test time-out.
  }, 20_000);

  it('removes a generic listener with the function it returned', () => {
    const seen: unknown[] = [];
    const listener = (message: unknown) => seen.push(message);
    const remove = store.getState().addGenericListener(listener);
    store.getState().addGenericListener(listener);
    dispatchHostMessage('{"type":"x"}');
    remove();
    dispatchHostMessage('{"type":"y"}');
    expect(seen).toEqual([{ type: 'x' }, { type: 'x' }]);
    expect(store.getState().genericListeners).toEqual([]);
  });
});

describe('sending', () => {
  it('sends input with the session id, counts it and bounds the echo buffer', async () => {
    const connection = await authenticated();
    store.getState().sendInput('\u001b[A');
    expect(await connection.next('input')).toEqual({ type: 'input', data: '\u001b[A', session_id: 's1' });
    expect(debugState).toMatchObject({ inCount: 1, lastInHex: '1b 5b 41' });
    store.getState().sendInput('abcdefghijklm');
    expect(debugState.lastInHex).toBe('61 62 63 64 65 66 67 68 69 6a 6b 6c');
    let notices = 0;
    const stop = store.subscribe(() => (notices += 1));
    store.getState().sendInput('y'.repeat(LOCAL_BUFFER_LIMIT));
    stop();
    // A keystroke goes to the socket without a state update (no subscriber runs).
    expect(notices).toBe(0);
    const buffer = store.getState().localBuffer;
    expect(buffer).toHaveLength(LOCAL_BUFFER_LIMIT);
    expect(buffer.endsWith('y')).toBe(true);
    expect(buffer.startsWith('y')).toBe(true);
  });

  it('drops input and queues resizes while reconnecting, without re-sending the echo buffer', async () => {
    const first = await authenticated();
    store.getState().sendInput('secret-typed');
    await first.next('input');
    const manager = store.getState().wsManager!;
    const second = host.nextConnection();
    first.socket.close(1011, 'restart');
    await until(() => store.getState().connectionState === 'reconnecting', 5000, 'reconnecting');
    store.getState().sendInput('lost');
    store.getState().sendResize(100, 30, 'fit', 120);
    store.getState().sendMessage({ type: 'list_sessions' });
    expect(store.getState().localBuffer).toBe('secret-typed');
    expect(manager.messageQueue.map((text) => JSON.parse(text))).toEqual([
      { type: 'resize', cols: 100, rows: 30, session_id: 's1', mode: 'fit', comfortCols: 120 },
    ]);
    const reopened = await second;
    expect(await reopened.next('resize')).toMatchObject({ cols: 100 });
    await sleep(50);
    expect(reopened.messages.map((message) => message.type)).toEqual(['resize']);
  });

  it('sends no keystroke on a reopened socket before its welcome, then uses the new session', async () => {
    const first = await authenticated('s1');
    const second = host.nextConnection();
    first.socket.close(1011, 'restart');
    const reopened = await second;
    await until(() => store.getState().connectionState === 'connected', 5000, 'reconnected');
    store.getState().sendInput('typed-before-welcome');
    await sleep(50);
    expect(reopened.messages).toEqual([]);
    reopened.send({ type: 'welcome', session_id: 's2' });
    expect(await reopened.next('refresh')).toMatchObject({ sessionId: 's2' });
    reopened.send({ type: 'auth_result', ok: true });
    expect(await reopened.next('spawn')).toMatchObject({ session_id: 's2' });
    store.getState().sendInput('after');
    expect(await reopened.next('input')).toEqual({ type: 'input', data: 'after', session_id: 's2' });
    expect(reopened.messages.map((message) => message.type)).toEqual(['refresh', 'spawn', 'input']);
  });

  it('holds a resize asked for between welcome and spawn until the spawn has gone out', async () => {
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'stored-refresh');
    const connection = await connectWithWelcome('stored-refresh', 's1');
    await connection.next('refresh');
    store.getState().sendResize(90, 20, 'fit', 120);
    store.getState().sendResize(100, 30, 'fit', 120);
    await sleep(50);
    expect(connection.messages.map((message) => message.type)).toEqual(['refresh']);
    connection.send({ type: 'auth_result', ok: true });
    await connection.next('spawn');
    expect(await connection.next('resize')).toEqual({ type: 'resize', cols: 100, rows: 30, session_id: 's1', mode: 'fit', comfortCols: 120 });
    await sleep(50);
    expect(connection.messages.map((message) => message.type)).toEqual(['refresh', 'spawn', 'resize']);
  });

  it('leaves mode and comfortCols out of a resize when not given', async () => {
    const connection = await authenticated();
    store.getState().sendResize(90, 20);
    store.getState().sendResize(90, 20, '', 0);
    expect(await connection.next('resize')).toEqual({ type: 'resize', cols: 90, rows: 20, session_id: 's1' });
    expect(await connection.next('resize')).toEqual({ type: 'resize', cols: 90, rows: 20, session_id: 's1' });
  });

  it('sends no input or resize after the host closed the session, until the next welcome', async () => {
    const connection = await authenticated();
    connection.send({ type: 'session_status', status: 'running' });
    connection.send({ type: 'session_status', status: 'closed' });
    await until(() => store.getState().currentSessionId === null);
    store.getState().sendInput('x');
    store.getState().sendResize(80, 24);
    store.getState().sendMessage({ type: 'get_usage' });
    expect(await connection.next('get_usage')).toEqual({ type: 'get_usage' });
    await sleep(50);
    expect(connection.messages.map((message) => message.type)).toEqual(['refresh', 'spawn', 'get_usage']);
    expect(store.getState().spawnSent).toBe(false);
  });

  it('says why the terminal has no session: closed with its exit code, until the next welcome', async () => {
    const connection = await authenticated();
    connection.send({ type: 'output', session_id: 's1', data: '$ ' });
    // Another session of the device closing (a cockpit panel's) leaves the terminal alone.
    connection.send({ type: 'session_status', session_id: 's-other', status: 'closed', exit_code: 1 });
    connection.send({ type: 'session_status', session_id: 's1', status: 'closed', exit_code: 0 });
    await until(() => store.getState().terminalNotice !== null);
    expect(store.getState().terminalNotice).toEqual({ kind: 'closed', exitCode: 0 });
    expect(store.getState().currentSessionId).toBeNull();
    connection.send({ type: 'welcome', session_id: 's2' });
    await until(() => store.getState().currentSessionId === 's2');
    expect(store.getState().terminalNotice).toBeNull();
  });

  it('takes an error as the refused spawn only while the spawn waits for its answer', async () => {
    const cases: Array<{ error: Record<string, unknown>; refused: boolean }> = [
      { error: { code: 'AGENT_NOT_INSTALLED', message: 'start program: /bin/gone is not installed' }, refused: true },
      { error: { code: 'TOO_MANY_SESSIONS', message: 'spawn: this host already runs 32 sessions' }, refused: true },
      { error: { code: 'ANY_CODE', message: 'named the session', session_id: 's1' }, refused: true },
      // A console screen's failing request, another session's error: not the terminal's.
      { error: { code: 'LIFE_DATA_UNAVAILABLE', message: 'no life.json' }, refused: false },
      { error: { code: 'TOO_MANY_SESSIONS', message: 'for another session', session_id: 's-other' }, refused: false },
    ];
    for (const { error, refused } of cases) {
      const connection = await authenticated();
      connection.send({ type: 'error', ...error });
      connection.send({ type: 'pong' });
      await until(() => logs.some((line) => line.includes(String(error.message))));
      expect(store.getState().terminalNotice).toEqual(
        refused ? { kind: 'refused', code: error.code, message: error.message } : null,
      );
      store.getState().disconnect();
    }

    // Once the session answered, a spawn-like error is no longer about the terminal.
    const connection = await authenticated();
    connection.send({ type: 'output', session_id: 's1', data: '$ ' });
    connection.send({ type: 'error', code: 'TOO_MANY_SESSIONS', message: 'a fleet spawn' });
    await until(() => logs.some((line) => line.includes('a fleet spawn')));
    expect(store.getState().terminalNotice).toBeNull();
  });

  it('disconnect resets the connection fields and keeps lines, lists and the pairing token', async () => {
    const connection = await authenticated();
    store.getState().setPairingToken('pair');
    store.getState().sendInput('x');
    connection.send({ type: 'sessions_list', sessions: [{ id: 'a' }] });
    await until(() => store.getState().fleetSessions.length === 1);
    store.getState().addTerminalLine('kept');
    store.getState().disconnect();
    expect(await connection.closed).toEqual({ code: 1000, reason: 'Client disconnect' });
    expect(store.getState()).toMatchObject({
      wsManager: null,
      connectionState: 'disconnected',
      currentSessionId: null,
      spawnSent: false,
      localBuffer: '',
      pairingToken: 'pair',
      fleetSessions: [{ id: 'a' }],
    });
    expect(store.getState().lines.at(-1)?.text).toBe('kept');
  });

  it('silences a replaced transport', async () => {
    const first = await authenticated();
    const oldManager = store.getState().wsManager!;
    const oldSocket = oldManager.ws!;
    store.getState().connect(host.url, 'stored-refresh');
    expect(await first.closed).toMatchObject({ code: 1000 });
    await until(() => store.getState().connectionState === 'connected');
    // Late events of the old socket, however they come, change nothing.
    oldSocket.onmessage?.(new MessageEvent('message', { data: '{"type":"welcome","session_id":"ghost"}' }));
    oldSocket.onclose?.({ code: 1006, reason: '', wasClean: false } as CloseEvent);
    oldSocket.onerror?.(new Event('error'));
    await sleep(50);
    // The new socket has had no welcome yet; the old socket's "ghost" is not taken either.
    expect(store.getState()).toMatchObject({ connectionState: 'connected', currentSessionId: null });
    expect(store.getState().errorMessage).toBeNull();
    expect(oldManager.reconnectTimer).toBeNull();
    expect(host.connections).toHaveLength(2);
  });

  it('records transport errors as code and message', async () => {
    store.getState().connect('not a url', '');
    expect(store.getState()).toMatchObject({ connectionState: 'error', errorMessage: 'connect_error: WebSocket connection error' });
  });
});

describe('spawn size', () => {
  it.each([
    [1280, 800, 106, 36],
    [100, 90, 20, 4],
  ])('a %i x %i window gives %i columns and %i rows', (width, height, cols, rows) => {
    vi.stubGlobal('window', {});
    vi.stubGlobal('innerWidth', width);
    vi.stubGlobal('innerHeight', height);
    expect(initialTerminalSize()).toEqual({ cols, rows });
  });

  it('is 80 x 24 without a window', () => {
    expect(initialTerminalSize()).toEqual({ cols: 80, rows: 24 });
  });
});

describe('container', () => {
  it('merges setState shallowly, notifies with a new state, and keeps the actions', () => {
    const seen: Array<[unknown, unknown]> = [];
    const stop = store.subscribe((state, previous) => seen.push([state.pairingToken, previous.pairingToken]));
    store.setState({ pairingToken: 'p' });
    stop();
    expect(seen).toEqual([['p', null]]);
    expect(store.getState()).toMatchObject({ pairingToken: 'p', connectionState: 'disconnected', lines: [] });
    store.setState({ lines: [] } as never, true);
    expect(typeof store.getState().sendInput).toBe('function');
    expect(store.getState().pairingToken).toBeUndefined();
  });
});

describe('several sessions on one connection', () => {
  it('routes output by session: the terminal gets its own session and untagged frames, a watcher only its own', async () => {
    const connection = await authenticated('s1');
    const terminal: string[] = [];
    const panel: string[] = [];
    store.getState().setRawOutputHandler((data) => terminal.push(text(data)));
    const unwatch = store.getState().watchSession('s2', (data) => panel.push(text(data)));
    expect(await connection.next('attach')).toEqual({ type: 'attach', session_id: 's2' });

    connection.send({ type: 'scrollback', data: 'two-history', session_id: 's2' });
    connection.send({ type: 'output', data: 'one-live', session_id: 's1' });
    connection.send({ type: 'output', data: 'two-live', session_id: 's2' });
    connection.send({ type: 'output', data: 'older-host' });
    connection.send({ type: 'output', data: 'stranger', session_id: 's9' });
    await until(() => terminal.length === 2 && panel.length === 2);
    await sleep(30);
    expect(terminal).toEqual(['one-live', 'older-host']);
    expect(panel).toEqual(['two-history', 'two-live']);
    expect(store.getState().lines.map((line) => line.text)).toEqual(['one-live', 'older-host']);

    // Input and size of a watched session name it; the terminal's own keep their path.
    store.getState().sendSessionInput('s2', 'ls\r');
    store.getState().sendSessionResize('s2', 40, 10);
    store.getState().sendSessionInput('s1', 'pwd\r');
    expect(await connection.next('input')).toEqual({ type: 'input', data: 'ls\r', session_id: 's2' });
    expect(await connection.next('resize')).toEqual({ type: 'resize', cols: 40, rows: 10, session_id: 's2' });
    expect(await connection.next('input')).toEqual({ type: 'input', data: 'pwd\r', session_id: 's1' });
    expect(store.getState().localBuffer).toBe('pwd\r');

    // Another session's end leaves the terminal's session alone.
    connection.send({ type: 'session_status', session_id: 's2', status: 'closed', exit_code: 0 });
    await sleep(30);
    expect(store.getState().currentSessionId).toBe('s1');

    unwatch();
    expect(await connection.next('detach')).toEqual({ type: 'detach', session_id: 's2' });
  });

  it("a panel of the terminal's own session starts with that session's history, then follows it", async () => {
    const connection = await authenticated('s1');
    connection.send({ type: 'scrollback', data: 'own-history ', session_id: 's1' });
    connection.send({ type: 'output', data: 'own-live ', session_id: 's1' });
    connection.send({ type: 'output', data: 'untagged ' });
    connection.send({ type: 'output', data: 'other ', session_id: 's2' });
    await until(() => store.getState().lines.length === 3);
    const panel: string[] = [];
    const unwatch = store.getState().watchSession('s1', (data) => panel.push(text(data)));
    expect(panel.join('')).toBe('own-history own-live untagged ');
    connection.send({ type: 'output', data: 'after', session_id: 's1' });
    await until(() => panel.length === 4);
    expect(panel.join('')).toBe('own-history own-live untagged after');
    unwatch();

    // After a switch the history is the new session's only.
    store.getState().switchSession('s3');
    expect(await connection.next('attach')).toEqual({ type: 'attach', session_id: 's3' });
    connection.send({ type: 'scrollback', data: 'three', session_id: 's3' });
    await until(() => store.getState().lines.some((line) => line.text === 'three'));
    const third: string[] = [];
    store.getState().watchSession('s3', (data) => third.push(text(data)))();
    expect(third).toEqual(['three']);
  });

  it('watching the current session attaches nothing; watched sessions are attached again after a reconnection', async () => {
    const connection = await authenticated('s1');
    const unwatchOwn = store.getState().watchSession('s1', () => {});
    const unwatchOther = store.getState().watchSession('s2', () => {});
    await connection.next('attach');
    connection.send({ type: 'welcome', session_id: 's1' });
    await connection.next('refresh');
    connection.send({ type: 'auth_result', ok: true });
    await connection.next('spawn');
    expect(await connection.next('attach')).toEqual({ type: 'attach', session_id: 's2' });
    unwatchOwn();
    unwatchOther();
    await connection.next('detach');
    await sleep(30);
    expect(connection.messages.filter((message) => message.type === 'attach' || message.type === 'detach')).toEqual([
      { type: 'attach', session_id: 's2' },
      { type: 'attach', session_id: 's2' },
      { type: 'detach', session_id: 's2' },
    ]);
  });

  it('switches the terminal to another session, and back when the host refuses it', async () => {
    const connection = await authenticated('s1');
    let switches = 0;
    const stop = onSessionSwitch(() => (switches += 1));
    store.getState().switchSession('s2');
    expect(await connection.next('attach')).toEqual({ type: 'attach', session_id: 's2' });
    expect(store.getState().currentSessionId).toBe('s2');
    expect(switches).toBe(1);
    store.getState().sendInput('x');
    expect(await connection.next('input')).toEqual({ type: 'input', data: 'x', session_id: 's2' });

    store.getState().switchSession('s3');
    await connection.next('attach');
    connection.send({ type: 'error', code: 'SESSION_NOT_FOUND', message: 'no session s3', session_id: 's3' });
    await until(() => store.getState().currentSessionId === 's2');
    expect(store.getState().attachUnsupported).toBe(false);
    stop();
  });

  it('a host that does not know attach keeps the single session and is not asked again', async () => {
    const connection = await authenticated('s1');
    store.getState().switchSession('s2');
    await connection.next('attach');
    connection.send({ type: 'error', code: 'UNKNOWN_TYPE', message: 'unknown message type "attach"' });
    await until(() => store.getState().attachUnsupported);
    expect(store.getState().currentSessionId).toBe('s1');
    store.getState().switchSession('s2');
    store.getState().watchSession('s4', () => {});
    await sleep(50);
    expect(connection.messages.filter((message) => message.type === 'attach')).toHaveLength(1);
  });

  it('is authenticated only between a successful auth_result and the next welcome or drop', async () => {
    const connection = await connectWithWelcome('stored-refresh');
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'stored-refresh');
    expect(store.getState().authenticated).toBe(false);
    await connection.next('refresh');
    connection.send({ type: 'auth_result', ok: true });
    await until(() => store.getState().authenticated);
    connection.send({ type: 'welcome', session_id: 's1' });
    await until(() => !store.getState().authenticated);
    store.getState().disconnect();
    expect(store.getState().authenticated).toBe(false);
  });
});

describe('connection life', () => {
  /** Closes the first connection from the host's side and answers the reconnection's welcome. */
  async function reconnectInto(first: LoopbackConnection, sessionId: string): Promise<LoopbackConnection> {
    const second = host.nextConnection(8000);
    first.socket.close(1012, 'host restart');
    const reopened = await welcomeBack(second, sessionId);
    await reopened.next('spawn');
    return reopened;
  }

  /** Answers the reconnection's welcome (naming `sessionId`) and refresh. */
  async function welcomeBack(second: Promise<LoopbackConnection>, sessionId: string): Promise<LoopbackConnection> {
    const reopened = await second;
    await until(() => store.getState().connectionState === 'connected', 5000, 'reconnected');
    reopened.send({ type: 'welcome', session_id: sessionId });
    await reopened.next('refresh');
    reopened.send({ type: 'auth_result', ok: true });
    return reopened;
  }

  /**
   * A terminal on session s1 whose host restarts: returns what the terminal was written and the
   * reconnection to come, once the store is reconnecting.
   */
  async function hostRestarts(): Promise<{ written: string[]; second: Promise<LoopbackConnection> }> {
    const written: string[] = [];
    store.getState().setRawOutputHandler((data) => written.push(text(data)));
    const first = await authenticated('s1');
    const second = host.nextConnection(8000);
    first.socket.close(1012, 'host restart');
    await until(() => store.getState().connectionState === 'reconnecting', 5000, 'reconnecting');
    return { written, second };
  }

  it('keeps typed input and answers while down and sends them to the same session once back', async () => {
    const { written, second } = await hostRestarts();
    store.getState().sendInput('ls -la\r');
    store.getState().sendMessage({ type: 'alert_response', alert_id: 'a1', action: 'approve' });
    store.getState().sendMessage({ type: 'list_sessions' });
    expect(store.getState().heldInput).toBe('ls -la\r');
    const reopened = await welcomeBack(second, 's1');
    expect(await reopened.next('input')).toEqual({ type: 'input', data: 'ls -la\r', session_id: 's1' });
    expect(reopened.messages.map((message) => message.type)).toEqual(['refresh', 'spawn', 'alert_response', 'input']);
    expect(reopened.messages[2]).toEqual({ type: 'alert_response', alert_id: 'a1', action: 'approve' });
    expect(store.getState().heldInput).toBe('');
    expect(written.join('')).not.toContain('\x1b[33m');
  });

  it('keeps keys typed while the socket is closing (its close not reported yet) and sends them once back', async () => {
    const first = await authenticated('s1');
    store.getState().sendInput('ab');
    await first.next('input');
    // The host's close frame has arrived: the socket says CLOSING, the close event is still to come.
    const socket = store.getState().wsManager!.ws!;
    Object.defineProperty(socket, 'readyState', { value: 2, configurable: true });
    expect(store.getState().connectionState).toBe('connected');
    store.getState().sendInput('c\r');
    expect(store.getState().heldInput).toBe('c\r');
    delete (socket as { readyState?: number }).readyState;
    const reopened = await reconnectInto(first, 's1');
    expect(await reopened.next('input')).toEqual({ type: 'input', data: 'c\r', session_id: 's1' });
    expect(first.messages.filter((message) => message.type === 'input').map((message) => message.data)).toEqual(['ab']);
  });

  it('says above a new shell that the previous one ended, and that input held for it was not sent', async () => {
    const { written, second } = await hostRestarts();
    store.getState().sendInput('x'.repeat(1500));
    const reopened = await welcomeBack(second, 's2');
    await reopened.next('spawn');
    await sleep(50);
    expect(reopened.messages.map((message) => message.type)).toEqual(['refresh', 'spawn']);
    expect(written).toEqual([
      '\r\n\x1b[33mO shell anterior terminou; este e um novo.\x1b[0m\r\n',
      '\r\n\x1b[33m1500 caracteres digitados sem conexao nao foram enviados.\x1b[0m\r\n',
    ]);
    // The same session again later: nothing to say.
    written.length = 0;
    await reconnectInto(reopened, 's2');
    expect(written).toEqual([]);
  });

  it('keeps the saved credentials when the host cannot store them, and tries again after its close', async () => {
    const first = await authenticated('s1');
    await until(() => storage.getItem(WS_URL_KEY) !== null);
    const second = host.nextConnection(8000);
    first.send({ type: 'auth_result', ok: false, reason: 'host cannot store credentials' });
    first.socket.close(1011, 'host error');
    const reopened = await second;
    expect(secrets.secrets.get(REFRESH_TOKEN_KEY)).toBe('stored-refresh');
    expect(storage.getItem(WS_URL_KEY)).toBe(host.url);
    expect(store.getState().connectionEnd).toBeNull();
    reopened.send({ type: 'welcome', session_id: 's1' });
    expect(await reopened.next('refresh')).toMatchObject({ refreshToken: 'stored-refresh' });
  });

  it.each([
    [4002, 'taken_over', true],
    [4001, 'refused', false],
  ] as const)('a close %i ends the connection as %s; credentials kept: %s', async (code, end, kept) => {
    const first = await authenticated('s1');
    await until(() => storage.getItem(WS_URL_KEY) !== null);
    first.socket.close(code, 'by the host');
    await until(() => store.getState().connectionState === 'disconnected', 5000, 'closed');
    await sleep(30);
    expect(store.getState().connectionEnd).toBe(end);
    expect(secrets.secrets.has(REFRESH_TOKEN_KEY)).toBe(kept);
    expect(storage.getItem(WS_URL_KEY) !== null).toBe(kept);
    expect(host.connections).toHaveLength(1);
    if (!kept) return;
    // Taking it back connects with the saved refresh token, never a pairing code.
    store.getState().setPairingToken('PAIR');
    expect(await store.getState().resume()).toBe(true);
    const again = await host.nextConnection();
    again.send({ type: 'welcome', session_id: 's1' });
    expect(await again.next('refresh')).toMatchObject({ refreshToken: 'stored-refresh', sessionId: 's1' });
    expect(store.getState().connectionEnd).toBeNull();
  });
});
