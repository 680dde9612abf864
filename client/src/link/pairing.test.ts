import { describe, expect, it, vi } from 'vitest';
import {
  consumePairingCode,
  cutAtMarker,
  deepLinkHostOrigin,
  findPairCode,
  lookUpPairCode,
  PairingLookupRefused,
  PairingRefused,
  pairCodeFromFragment,
  pairWithHost,
  parsePayloadText,
  payloadProblem,
  prepareWsUrl,
  type FetchLike,
  type PairingPayload,
} from './pairing';

describe('cutAtMarker', () => {
  it.each([
    ['no marker', '{"a":1}', '{"a":1}'],
    ['text after the marker, trimmed', 'host says PAIRING_JSON:  {"a":1}  \n', '{"a":1}'],
    ['up to a second marker', 'PAIRING_JSON: {"a":1} PAIRING_JSON: {"b":2}', '{"a":1}'],
    ['nothing after the marker', 'PAIRING_JSON:   ', ''],
  ])('%s', (_name, text, expected) => {
    expect(cutAtMarker(text)).toBe(expected);
  });
});

describe('parsePayloadText', () => {
  it.each([
    ['an object', '{"ws_url":"ws://h/ws"}', { ws_url: 'ws://h/ws' }],
    ['not JSON', 'hello', null],
    ['JSON but not an object', '"ws://h"', null],
    ['an array', '[1]', null],
    ['null', 'null', null],
  ])('%s', (_name, text, expected) => {
    expect(parsePayloadText(text)).toEqual(expected);
  });
});

describe('payloadProblem', () => {
  it.each([
    ['a good ws payload', { ws_url: 'ws://127.0.0.1:7/ws', pairing_token: 't' }, null],
    ['a good wss payload', { ws_url: 'wss://host.example/ws', pairing_token: 't' }, null],
    ['a missing url', { pairing_token: 't' }, 'Invalid payload: missing ws_url or pairing_token'],
    ['an empty token', { ws_url: 'ws://h/ws', pairing_token: '' }, 'Invalid payload: missing ws_url or pairing_token'],
    ['a numeric token', { ws_url: 'ws://h/ws', pairing_token: 5 }, 'Invalid payload: missing ws_url or pairing_token'],
    ['an http url', { ws_url: 'http://h/ws', pairing_token: 't' }, 'Invalid payload: ws_url must start with ws:// or wss://'],
    ['a javascript url', { ws_url: 'javascript:alert(1)', pairing_token: 't' }, 'Invalid payload: ws_url must start with ws:// or wss://'],
    ['a url without host', { ws_url: 'ws:///ws', pairing_token: 't' }, 'Invalid payload: ws_url must start with ws:// or wss://'],
  ])('%s', (_name, payload, expected) => {
    expect(payloadProblem(payload as PairingPayload)).toBe(expected);
  });
});

describe('prepareWsUrl', () => {
  it.each([
    ['ws on an https page becomes wss', 'ws://host.example/ws', true, 'wss://host.example/ws', true],
    ['ws on an http page stays', 'ws://host.example/ws', false, 'ws://host.example/ws', false],
    ['a remote wss stays secure', 'wss://host.example/ws', false, 'wss://host.example/ws', false],
    ['a local wss becomes ws', 'wss://127.0.0.1:7681/ws', false, 'ws://127.0.0.1:7681/ws', false],
    ['a localhost ws on an https page ends as ws', 'ws://localhost:7681/ws', true, 'ws://localhost:7681/ws', true],
  ])('%s', (_name, url, https, expected, guardLogged) => {
    const log = vi.fn();
    expect(prepareWsUrl(url, https, log)).toBe(expected);
    expect(log.mock.calls.length > 0).toBe(guardLogged);
  });
});

describe('pair codes', () => {
  it.each([
    ['https://h.example/app/#pair=abc', 'abc'],
    ['https://h.example/#pair=abc#more', 'abc'],
    ['https://h.example/#pair=', null],
    ['https://h.example/', null],
  ])('findPairCode(%s)', (url, expected) => {
    expect(findPairCode(url)).toBe(expected);
  });

  it.each([
    ['#pair= abc ', 'abc'],
    ['#pair=  ', null],
    ['#other', null],
    ['', null],
  ])('pairCodeFromFragment(%j)', (hash, expected) => {
    expect(pairCodeFromFragment(hash)).toBe(expected);
  });
});

describe('deepLinkHostOrigin', () => {
  it.each([
    ['https://host.example:8443/', 'https://host.example:8443'],
    ['http://192.168.1.4:7681/some/path', 'http://192.168.1.4:7681'],
    ['ftp://host.example', null],
    ['javascript:alert(1)', null],
    ['https://user:pw@host.example', null],
    ['not a url', null],
  ])('%s', (host, expected) => {
    expect(deepLinkHostOrigin(host)).toBe(expected);
  });
});

// A host's pairing endpoints as a fetch function: answers by path, records each requested URL.
function endpoints(routes: Record<string, () => Response | Promise<Response>>) {
  const requested: string[] = [];
  const fetchFn: FetchLike = async (input) => {
    requested.push(input);
    const url = new URL(input);
    const route = routes[url.pathname];
    if (!route) return new Response('not found', { status: 404 });
    return route();
  };
  return { fetchFn, requested };
}

const payload = { ws_url: 'ws://127.0.0.1:9/ws', pairing_token: 'tok', host_id: 'h1' };
const pairUrl = { 'X-QUORVEX-PAIR-URL': 'http://127.0.0.1:9/#pair=c 1/&x' };

describe('consumePairingCode', () => {
  it('percent-encodes the code and returns the payload', async () => {
    const host = endpoints({ '/pairing-consume': () => Response.json(payload) });
    const outcome = await consumePairingCode('http://o.test', 'c 1/&x', { fetchFn: host.fetchFn });
    expect(outcome).toEqual({ kind: 'payload', payload });
    expect(host.requested).toEqual(['http://o.test/pairing-consume?code=c%201%2F%26x']);
  });

  it.each([
    [401, 'gone', { kind: 'expired' }],
    [500, 'boom', new Error('HTTP 500: boom')],
    [200, '<html>', new Error('Invalid JSON payload')],
  ])('status %i with body %s', async (status, body, expected) => {
    const host = endpoints({ '/pairing-consume': () => new Response(body, { status }) });
    const result = consumePairingCode('http://o.test', 'c', { fetchFn: host.fetchFn });
    if (expected instanceof Error) await expect(result).rejects.toThrow(expected.message);
    else await expect(result).resolves.toEqual(expected);
  });

  it('gives up on a host that never answers', async () => {
    const hanging: FetchLike = (_input, init) =>
      new Promise((_resolve, reject) => init?.signal?.addEventListener('abort', () => reject(new Error('aborted'))));
    await expect(consumePairingCode('http://o.test', 'c', { fetchFn: hanging, timeoutMs: 10 })).rejects.toThrow(
      'No answer from host on pairing-consume',
    );
  });
});

describe('pairWithHost', () => {
  it('reads the current code from the header and consumes it', async () => {
    const host = endpoints({
      '/pairing-qr': () => new Response('', { headers: pairUrl }),
      '/pairing-consume': () => Response.json(payload),
    });
    expect(await pairWithHost('http://o.test', { fetchFn: host.fetchFn })).toEqual({ kind: 'payload', payload });
    expect(host.requested).toEqual(['http://o.test/pairing-qr', 'http://o.test/pairing-consume?code=c%201%2F%26x']);
  });

  it.each([
    ['an expired qr', { '/pairing-qr': () => new Response('', { status: 401 }) }, { kind: 'expired' }],
    [
      'a used-up qr',
      { '/pairing-qr': () => new Response('pairing code used up: run `quorvex-devhost pair` for a new one\n', { status: 401 }) },
      { kind: 'used_up' },
    ],
    ['a failing qr', { '/pairing-qr': () => new Response('', { status: 503 }) }, 'HTTP 503 on pairing-qr'],
    ['no header', { '/pairing-qr': () => new Response('') }, 'No X-QUORVEX-PAIR-URL header'],
    [
      'a header without code',
      { '/pairing-qr': () => new Response('', { headers: { 'X-QUORVEX-PAIR-URL': 'http://h/' } }) },
      'No pair code in URL',
    ],
    [
      'an expired consume',
      {
        '/pairing-qr': () => new Response('', { headers: pairUrl }),
        '/pairing-consume': () => new Response('', { status: 401 }),
      },
      { kind: 'expired' },
    ],
    [
      'a failing consume',
      {
        '/pairing-qr': () => new Response('', { headers: pairUrl }),
        '/pairing-consume': () => new Response('nope', { status: 500 }),
      },
      'HTTP 500 on pairing-consume',
    ],
  ])('%s', async (_name, routes, expected) => {
    const result = pairWithHost('http://o.test', { fetchFn: endpoints(routes).fetchFn });
    if (typeof expected === 'string') await expect(result).rejects.toThrow(expected);
    else await expect(result).resolves.toEqual(expected);
  });
});

describe('lookUpPairCode', () => {
  it.each([
    ['a header with a code', () => new Response('', { headers: pairUrl }), 'c 1/&x'],
    ['no header', () => new Response(''), null],
    ['a host still starting', () => new Response('', { status: 503 }), null],
  ])('%s', async (_name, route, expected) => {
    expect(await lookUpPairCode('http://o.test', { fetchFn: endpoints({ '/pairing-qr': route }).fetchFn })).toBe(expected);
  });

  it.each([
    ['pairing code expired: run `quorvex-devhost pair` for a new one', 'expired'],
    ['pairing code used up: run `quorvex-devhost pair` for a new one', 'used_up'],
  ])('a 401 (%s) is final: %s', async (body, kind) => {
    const route = () => new Response(body, { status: 401 });
    const lookup = lookUpPairCode('http://o.test', { fetchFn: endpoints({ '/pairing-qr': route }).fetchFn });
    await expect(lookup).rejects.toEqual(new PairingRefused({ kind } as { kind: 'expired' }));
    await expect(lookup).rejects.toMatchObject({ outcome: { kind } });
  });

  it('reports a host that keeps its code to its own machine, so the look-up stops', async () => {
    const fetchFn = endpoints({ '/pairing-qr': () => new Response('', { status: 403 }) }).fetchFn;
    await expect(lookUpPairCode('http://o.test', { fetchFn })).rejects.toBeInstanceOf(PairingLookupRefused);
  });
});
