import { describe, expect, it } from 'vitest';
import { PendingOutput } from './pendingOutput';

describe('PendingOutput', () => {
  it('gives back the chunks in arrival order and empties', () => {
    const pending = new PendingOutput(100);
    pending.push('a');
    pending.push('bc');
    expect(pending.drain()).toEqual(['a', 'bc']);
    expect(pending.length).toBe(0);
    expect(pending.drain()).toEqual([]);
  });

  it('drops the oldest chunks past its bound and says so once', () => {
    const pending = new PendingOutput(10);
    expect(pending.push('1234')).toBe(false);
    expect(pending.push('5678')).toBe(false);
    expect(pending.push('90ab')).toBe(true); // 12 > 10: "1234" goes
    expect(pending.push('cdef')).toBe(false); // drops again, but only the first drop is reported
    expect(pending.hasDropped).toBe(true);
    expect(pending.codeUnits).toBe(8);
    expect(pending.drain()).toEqual(['90ab', 'cdef']);
    expect(pending.hasDropped).toBe(false);
  });

  it('keeps a single chunk larger than the bound', () => {
    const pending = new PendingOutput(4);
    pending.push('123456');
    expect(pending.drain()).toEqual(['123456']);
  });

  it('stays bounded over many chunks', () => {
    const pending = new PendingOutput(1000);
    for (let index = 0; index < 50_000; index++) pending.push(`line ${index}\n`);
    expect(pending.codeUnits).toBeLessThanOrEqual(1000);
    const chunks = pending.drain();
    expect(chunks.at(-1)).toBe('line 49999\n');
    expect(chunks.join('').length).toBe(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  });
});
