import { afterEach, describe, expect, it, vi } from 'vitest';
import type { VNode } from 'preact';
import { DebugOverlay, debugStrip } from './DebugOverlay';
import { debugState, formatDebugLine, hexDump, isDebugEnabled, type DebugState } from '../link/debugState';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('diagnostics line', () => {
  it('starts from the initial record', () => {
    expect(formatDebugLine()).toBe('auth=-- spawn=none out=0/0B in=0 lastIn=-- rows=0x0 err=--');
  });

  it.each<[string, Partial<DebugState>, string]>([
    [
      'a good start with one arrow-up key',
      { auth: 'ok', spawn: 'sent', outCount: 3, outBytes: 1200, inCount: 1, lastInHex: hexDump('\u001b[A', 12), rows: 40, cols: 100 },
      'auth=ok spawn=sent out=3/1200B in=1 lastIn=1b 5b 41 rows=40x100 err=--',
    ],
    [
      'a failed authentication and a spawn skipped for want of a session',
      { auth: 'fail', spawn: 'skipped(ws=true,sid=false,sent=false)' },
      'auth=fail spawn=skipped(ws=true,sid=false,sent=false) out=0/0B in=0 lastIn=-- rows=0x0 err=--',
    ],
  ])('%s', (_name, fields, expected) => {
    expect(formatDebugLine({ ...debugState, ...fields })).toBe(expected);
  });
});

describe('hex dump', () => {
  it.each([
    ['', 12, ''],
    ['\r', 12, '0d'],
    ['é€😀', 12, 'e9 20ac d83d de00'],
    ['abcdefghijklm', 12, '61 62 63 64 65 66 67 68 69 6a 6b 6c'],
  ])('%j', (text, max, expected) => {
    expect(hexDump(text, max)).toBe(expected);
  });
});

describe('enabling', () => {
  it.each([
    ['?debug=1', true],
    ['?x=1&debug=10', true],
    ['?debug=0', false],
    ['', false],
  ])('query %j', (search, enabled) => {
    expect(isDebugEnabled({ location: { search } })).toBe(enabled);
  });

  it('counts a failure reading the address as disabled', () => {
    const scope = {
      get location(): Location {
        throw new Error('no address');
      },
    };
    expect(isDebugEnabled(scope)).toBe(false);
    expect(isDebugEnabled({})).toBe(false);
  });

  it('draws nothing without debug=1 and one styled line with it', () => {
    vi.stubGlobal('location', { search: '?a=b' });
    expect(DebugOverlay()).toBeNull();
    vi.stubGlobal('location', { search: '?debug=1' });
    expect(DebugOverlay()).not.toBeNull();
    debugState.inCount = 7;
    const drawn = debugStrip() as VNode<{ style: Record<string, unknown>; children: string }>;
    debugState.inCount = 0;
    expect(drawn.props.children).toContain(' in=7 ');
    expect(drawn.props.style).toMatchObject({
      backgroundColor: 'rgba(0,0,0,0.85)',
      color: '#39FF88',
      fontFamily: 'monospace',
      paddingLeft: 6,
      paddingTop: 2,
      lineHeight: '12px',
    });
  });
});
