import { afterEach, describe, expect, it, vi } from 'vitest';
import { useSessionStore } from '../link/sessionStore';
import { LINK_WAIT_MS, onPageLinkPhase, pageLinkPhase, resetPageLinkForTests, startPageLinkExchange, takePageLinkExchange } from './pageLink';

const PAYLOAD = { ws_url: 'ws://127.0.0.1:9/ws', pairing_token: 'pair-token' };

/** A fetch answering the pairing-consume request with `status` and `body`, recording the URLs. */
function host(status: number, body: unknown) {
  const asked: string[] = [];
  const fetchFn = async (input: string) => {
    asked.push(input);
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
  };
  return { asked, fetchFn };
}

/** Stands in for the shell's connect: the store says "connecting", as a new transport does. */
function connector() {
  const calls: Array<[string, string]> = [];
  const connect = (url: string, token: string) => {
    calls.push([url, token]);
    useSessionStore.setState({ connectionState: 'connecting', currentSessionId: null });
  };
  return { calls, connect };
}

const settledYet = async (promise: Promise<void>) => {
  let done = false;
  void promise.then(() => (done = true));
  await new Promise((resolve) => setTimeout(resolve, 5));
  return done;
};

afterEach(() => {
  vi.useRealTimers();
  resetPageLinkForTests();
  useSessionStore.setState({ connectionState: 'disconnected', currentSessionId: null, authenticated: false, spawnSent: false });
});

describe('the page pairing link', () => {
  it('connects with the payload at once, pending until the host was asked for the shell', async () => {
    const { asked, fetchFn } = host(200, PAYLOAD);
    const { calls, connect } = connector();
    const phases: string[] = [];
    const stop = onPageLinkPhase(() => phases.push(pageLinkPhase()));
    const exchange = startPageLinkExchange('CODE 1', 'http://127.0.0.1:9', connect, { fetchFn });
    expect(asked).toEqual(['http://127.0.0.1:9/pairing-consume?code=CODE%201']);
    expect(pageLinkPhase()).toBe('pending');
    await exchange.outcome;
    expect(calls).toEqual([[PAYLOAD.ws_url, PAYLOAD.pairing_token]]);
    expect(exchange.connected).toBe(true);
    expect(pageLinkPhase()).toBe('pending');
    useSessionStore.setState({ connectionState: 'connected', currentSessionId: null });
    expect(exchange.opened).toBe(true);
    useSessionStore.setState({ currentSessionId: 's-1', authenticated: true });
    expect(await settledYet(exchange.settled)).toBe(false);
    useSessionStore.setState({ spawnSent: true });
    expect(await settledYet(exchange.settled)).toBe(true);
    expect(phases).toEqual(['pending', 'up']);
    stop();
    // The pairing screen takes it once.
    expect(takePageLinkExchange()).toBe(exchange);
    expect(takePageLinkExchange()).toBeNull();
  });

  it('gives way to the pairing screen without connecting when the code is refused, the payload unusable or the exchange failed', async () => {
    const cases: Array<{ fetchFn: (input: string) => Promise<Response> }> = [
      host(401, 'expired'),
      host(200, { ...PAYLOAD, ws_url: 'http://127.0.0.1:9/ws' }),
      host(200, { ws_url: PAYLOAD.ws_url }),
      { fetchFn: () => Promise.reject(new TypeError('network down')) },
    ];
    for (const { fetchFn } of cases) {
      const { calls, connect } = connector();
      const exchange = startPageLinkExchange('CODE', 'http://127.0.0.1:9', connect, { fetchFn });
      expect(await settledYet(exchange.settled)).toBe(true);
      expect(calls).toEqual([]);
      expect(exchange.connected).toBe(false);
      expect(pageLinkPhase()).toBe('none');
      // The pairing screen shows what came: the refusal, the payload with its problem, the error.
      expect(takePageLinkExchange()).toBe(exchange);
    }
  });

  it('gives way to the pairing screen when its connection does not come up', async () => {
    const { fetchFn } = host(200, PAYLOAD);
    const exchange = startPageLinkExchange('CODE', 'http://127.0.0.1:9', connector().connect, { fetchFn });
    await exchange.outcome;
    expect(pageLinkPhase()).toBe('pending');
    useSessionStore.setState({ connectionState: 'reconnecting' });
    expect(await settledYet(exchange.settled)).toBe(true);
    expect(pageLinkPhase()).toBe('none');
    expect(exchange.opened).toBe(false);
  });

  it('gives way to the pairing screen when the exchange is slow: the screen then connects with the payload itself', async () => {
    vi.useFakeTimers();
    let reply: (response: Response) => void = () => {};
    const fetchFn = () => new Promise<Response>((resolve) => (reply = resolve));
    const { calls, connect } = connector();
    const exchange = startPageLinkExchange('CODE', 'http://127.0.0.1:9', connect, { fetchFn });
    await vi.advanceTimersByTimeAsync(LINK_WAIT_MS);
    expect(pageLinkPhase()).toBe('none');
    reply(new Response(JSON.stringify(PAYLOAD)));
    await exchange.outcome;
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual([]);
    expect(exchange.connected).toBe(false);

  });

  it('keeps the terminal while a connection that started in time is slow to come up', async () => {
    vi.useFakeTimers();
    const phases: string[] = [];
    const stop = onPageLinkPhase(() => phases.push(pageLinkPhase()));
    const exchange = startPageLinkExchange('CODE', 'http://127.0.0.1:9', connector().connect, { fetchFn: host(200, PAYLOAD).fetchFn });
    await exchange.outcome;
    await vi.advanceTimersByTimeAsync(LINK_WAIT_MS * 5);
    expect(pageLinkPhase()).toBe('pending');
    useSessionStore.setState({ connectionState: 'connected', currentSessionId: 's-1', spawnSent: true });
    expect(phases).toEqual(['pending', 'up']);
    expect(exchange.opened).toBe(true);
    stop();
  });

  it('turns ws:// into wss:// on an https page', async () => {
    const { fetchFn } = host(200, { ...PAYLOAD, ws_url: 'ws://host.example/ws' });
    const { calls, connect } = connector();
    await startPageLinkExchange('CODE', 'https://host.example', connect, { fetchFn, pageIsHttps: true }).outcome;
    expect(calls).toEqual([['wss://host.example/ws', PAYLOAD.pairing_token]]);
  });
});
