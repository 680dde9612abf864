import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CursorBlink } from './cursorBlink';

describe('CursorBlink', () => {
  let shown: boolean[];
  let blink: CursorBlink;

  beforeEach(() => {
    vi.useFakeTimers();
    shown = [];
    blink = new CursorBlink((visible) => shown.push(visible), 500, () => Date.now());
  });
  afterEach(() => {
    blink.stop();
    vi.useRealTimers();
  });

  it('changes phase every 500 ms once started, and not before', () => {
    vi.advanceTimersByTime(2000);
    expect(shown).toEqual([]);
    blink.start();
    vi.advanceTimersByTime(499);
    expect(shown).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(shown).toEqual([false]);
    vi.advanceTimersByTime(1000);
    expect(shown).toEqual([false, true, false]);
  });

  it('shows the cursor at once and holds it a full phase after each redraw', () => {
    blink.start();
    vi.advanceTimersByTime(500);
    expect(shown).toEqual([false]);
    blink.restart();
    expect(shown).toEqual([false, true]);
    // Redraws closer together than a phase (typing) keep the cursor shown throughout.
    for (let key = 0; key < 10; key += 1) {
      vi.advanceTimersByTime(300);
      blink.restart();
    }
    expect(shown).toEqual([false, true]);
    vi.advanceTimersByTime(500);
    expect(shown).toEqual([false, true, false]);
  });

  it('sets no timer for a redraw: a stream drawing every frame leaves the one running timer alone', () => {
    blink.start();
    const setTimer = vi.spyOn(globalThis, 'setTimeout');
    const clearTimer = vi.spyOn(globalThis, 'clearTimeout');
    for (let frame = 0; frame < 100; frame += 1) {
      blink.restart();
      vi.advanceTimersByTime(16);
    }
    // Within the 1.6 s of frames the timer fired three times and was set again each time.
    expect(setTimer.mock.calls.length).toBeLessThanOrEqual(4);
    expect(clearTimer).not.toHaveBeenCalled();
    expect(shown).toEqual([]);
    expect(vi.getTimerCount()).toBe(1);
  });

  it('stops with the cursor shown, and a redraw while stopped starts nothing', () => {
    blink.start();
    vi.advanceTimersByTime(500);
    blink.stop();
    expect(shown).toEqual([false, true]);
    blink.restart();
    vi.advanceTimersByTime(5000);
    expect(shown).toEqual([false, true]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
