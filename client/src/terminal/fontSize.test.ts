import { describe, expect, it } from 'vitest';
import { chooseFitFontSize, zoomedFontSize } from './fontSize';

describe('chooseFitFontSize', () => {
  it.each([
    [800, 15.5], // 86 columns, 0.2 px left over
    [375, 12.5], // 50 columns, nothing left over
    [1024, 11],
    [600, 12.5], // 80 columns, nothing left over
    [198, 11], // exactly 30 columns at size 11
    [197.9, null], // under 30 columns at every size: the size stays
    [0, null],
  ])('a host %d px wide gets %s', (width, expected) => {
    expect(chooseFitFontSize(width)).toBe(expected);
  });

  it('prefers the larger size when two leave the same width', () => {
    // 360 px: 15 (40 columns of 9) and 12.5 (48 of 7.5) both leave nothing.
    expect(chooseFitFontSize(360)).toBe(15);
  });
});

describe('zoomedFontSize', () => {
  it.each([
    [13, 100, 12],
    [13, -100, 14],
    [13, 0, 14],
    [11, 50, 11],
    [24, -50, 24],
    [15.5, 1, 14.5],
  ])('size %d with wheel delta %d becomes %d', (current, delta, expected) => {
    expect(zoomedFontSize(current, delta)).toBe(expected);
  });
});
