import { afterEach, describe, expect, it } from 'vitest';
import { useSessionStore } from '../link/sessionStore';
import { resetPageLinkForTests, startPageLinkExchange, takePageLinkExchange } from './pageLink';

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
  resetPageLinkForTests();
  useSessionStore.setState({ connectionState: 'disconnected', currentSessionId: null, authenticated: false, spawnSent: false });
});

describe('the page pairing link', () => {
  it('connects with the payload at once and settles once the shell is asked for', async () => {
    const { asked, fetchFn } = host(200, PAYLOAD);
    const { calls, connect } = connector();
    const exchange = startPageLinkExchange('CODE 1', 'http://127.0.0.1:9', connect, { fetchFn });
    expect(asked).toEqual(['http://127.0.0.1:9/pairing-consume?code=CODE%201']);
    await exchange.outcome;
    expect(calls).toEqual([[PAYLOAD.ws_url, PAYLOAD.pairing_token]]);
    expect(exchange.connected).toBe(true);
    expect(await settledYet(exchange.settled)).toBe(false);
    useSessionStore.setState({ connectionState: 'connected', currentSessionId: null });
    expect(exchange.opened).toBe(true);
    expect(await settledYet(exchange.settled)).toBe(false);
    useSessionStore.setState({ currentSessionId: 's-1' });
    expect(await settledYet(exchange.settled)).toBe(false);
    useSessionStore.setState({ authenticated: true, spawnSent: true });
    expect(await settledYet(exchange.settled)).toBe(true);
    // The pairing screen takes it once.
    expect(takePageLinkExchange()).toBe(exchange);
    expect(takePageLinkExchange()).toBeNull();
  });

  it('settles without connecting when the code is refused or the payload is unusable', async () => {
    const cases: Array<[number, unknown]> = [
      [401, 'expired'],
      [200, { ...PAYLOAD, ws_url: 'http://127.0.0.1:9/ws' }],
      [200, { ws_url: PAYLOAD.ws_url }],
    ];
    for (const [status, body] of cases) {
      const { fetchFn } = host(status, body);
      const { calls, connect } = connector();
      const exchange = startPageLinkExchange('CODE', 'http://127.0.0.1:9', connect, { fetchFn });
      expect(await settledYet(exchange.settled)).toBe(true);
      expect(calls).toEqual([]);
      expect(exchange.connected).toBe(false);
      // The pairing screen shows what came: the refusal, or the payload with its problem.
      expect(takePageLinkExchange()).toBe(exchange);
    }
  });

  it('settles when the exchange fails or the connection does not come up', async () => {
    const failing = startPageLinkExchange('CODE', 'http://127.0.0.1:9', connector().connect, {
      fetchFn: () => Promise.reject(new TypeError('network down')),
    });
    await expect(failing.outcome).rejects.toThrow('network down');
    expect(await settledYet(failing.settled)).toBe(true);

    const { fetchFn } = host(200, PAYLOAD);
    const refused = startPageLinkExchange('CODE', 'http://127.0.0.1:9', connector().connect, { fetchFn });
    await refused.outcome;
    useSessionStore.setState({ connectionState: 'reconnecting' });
    expect(await settledYet(refused.settled)).toBe(true);
    expect(refused.opened).toBe(false);
  });

  it('turns ws:// into wss:// on an https page', async () => {
    const { fetchFn } = host(200, { ...PAYLOAD, ws_url: 'ws://host.example/ws' });
    const { calls, connect } = connector();
    await startPageLinkExchange('CODE', 'https://host.example', connect, { fetchFn, pageIsHttps: true }).outcome;
    expect(calls).toEqual([['wss://host.example/ws', PAYLOAD.pairing_token]]);
  });
});
