import { describe, expect, it } from 'vitest';
import {
  isCorruptedRefreshToken,
  nextBanner,
  qrBaseUrl,
  retryDelayMs,
  severityMark,
  widthModeFor,
  type BannerState,
  type ConnectionState,
} from './appShell';

describe('isCorruptedRefreshToken', () => {
  it.each([
    ['short-token', true],
    ['a'.repeat(19), true],
    ['a'.repeat(20), false],
    ['a.b', false],
    ['', true],
  ])('%j → %s', (token, expected) => {
    expect(isCorruptedRefreshToken(token)).toBe(expected);
  });
});

it('the outer loop waits 4, 8, 16 and 32 s before attempts 2 to 5', () => {
  expect([1, 2, 3, 4].map(retryDelayMs)).toEqual([4000, 8000, 16000, 32000]);
});

describe('qrBaseUrl', () => {
  it.each([
    [null, 'http://page.test'],
    ['ws://127.0.0.1:7681/ws', 'http://127.0.0.1:7681'],
    ['wss://host.example/ws/', 'https://host.example'],
    ['wss://host.example/term', 'https://host.example/term'],
  ])('%s', (saved, expected) => {
    expect(qrBaseUrl(saved, 'http://page.test')).toBe(expected);
  });
});

describe('nextBanner', () => {
  const none: BannerState = { banner: null, reconnecting: false, clearLater: false };
  const run = (states: ConnectionState[]) => {
    let banner = none;
    const seen: Array<string | null> = [];
    for (let index = 1; index < states.length; index += 1) {
      banner = nextBanner(banner, states[index - 1], states[index]);
      seen.push(banner.banner);
    }
    return { seen, last: banner };
  };

  it('shows reconnecting through the retries, then connected, to be cleared later', () => {
    const { seen, last } = run(['connected', 'error', 'reconnecting', 'connecting', 'error', 'reconnecting', 'connecting', 'connected']);
    expect(seen).toEqual([
      null,
      'terminal.reconnecting',
      'terminal.reconnecting',
      'terminal.reconnecting',
      'terminal.reconnecting',
      'terminal.reconnecting',
      'terminal.connected',
    ]);
    expect(last.clearLater).toBe(true);
  });

  it('a first connection shows nothing, and a give-up ends the reconnection', () => {
    expect(run(['disconnected', 'connecting', 'connected']).seen).toEqual([null, null]);
    const gaveUp = run(['connected', 'reconnecting', 'disconnected', 'connecting', 'connected']);
    expect(gaveUp.seen.at(-1)).toBeNull();
  });
});

it.each([
  [400, 800, false, 'fit'],
  [800, 800, false, 'fit'],
  [800, 400, false, 'real'],
  [380, 800, true, 'real'],
  [1280, 800, true, 'real'],
])('a %ix%i window (desktop %s) starts in %s mode', (width, height, desktop, mode) => {
  expect(widthModeFor(width, height, desktop)).toBe(mode);
});

it.each([
  ['critical', '⚠️ '],
  ['warning', '⚡ '],
  ['info', 'ℹ️ '],
  [undefined, 'ℹ️ '],
])('severity %s is marked %j', (severity, mark) => {
  expect(severityMark(severity)).toBe(mark);
});
