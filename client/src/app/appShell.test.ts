import { describe, expect, it } from 'vitest';
import {
  isCorruptedRefreshToken,
  connectionBanner,
  qrBaseUrl,
  severityMark,
  widthModeFor,
  type BannerInput,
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

describe('connectionBanner', () => {
  const base: BannerInput = {
    state: 'connected',
    connectionEnd: null,
    stalled: false,
    down: false,
    recentlyBack: false,
    nextAttemptAt: null,
    now: 100_000,
  };
  it.each<[string, Partial<BannerInput>, ReturnType<typeof connectionBanner>]>([
    ['up: none', {}, null],
    ['just back: connected', { recentlyBack: true }, { kind: 'connected' }],
    ['first attempt of a page: none', { state: 'connecting' }, null],
    ['waiting 29.2 s for the next try', { state: 'reconnecting', down: true, nextAttemptAt: 129_200 }, { kind: 'retrying', seconds: 30, stalled: false }],
    ['an attempt running', { state: 'connecting', down: true }, { kind: 'retrying', seconds: null, stalled: false }],
    ['a try overdue still counts 1 s', { state: 'reconnecting', down: true, nextAttemptAt: 99_000 }, { kind: 'retrying', seconds: 1, stalled: false }],
    ['a host that stopped answering', { state: 'error', stalled: true }, { kind: 'retrying', seconds: null, stalled: true }],
    ['taken over by another tab', { state: 'disconnected', connectionEnd: 'taken_over' }, { kind: 'taken_over' }],
    ['ended by the user or refused: none', { state: 'disconnected', connectionEnd: 'refused' }, null],
  ])('%s', (_name, change, expected) => {
    expect(connectionBanner({ ...base, ...change })).toEqual(expected);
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
