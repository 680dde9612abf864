import { afterEach, describe, expect, it, vi } from 'vitest';
import { autoReconnectHeld, releaseAutoReconnect, watchForFatalClose } from './reconnectGate';

function socket() {
  const target = new EventTarget();
  return Object.assign(target, {
    close(code: number) {
      target.dispatchEvent(Object.assign(new Event('close'), { code }));
    },
  }) as EventTarget & { close(code: number): void; addEventListener: EventTarget['addEventListener'] };
}

describe('reconnect gate', () => {
  afterEach(() => {
    releaseAutoReconnect();
    vi.restoreAllMocks();
  });

  it.each([
    [4001, true],
    [4002, true],
    [1006, false],
    [1000, false],
  ])('a close with code %i holds automatic reconnection: %s', (code, held) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const ws = socket();
    watchForFatalClose(ws as never);
    ws.close(code);
    expect(autoReconnectHeld()).toBe(held);
  });

  it('is released by the user and watches each socket once', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const ws = socket();
    watchForFatalClose(ws as never);
    watchForFatalClose(ws as never);
    ws.close(4001);
    expect(warn).toHaveBeenCalledTimes(1);
    releaseAutoReconnect();
    expect(autoReconnectHeld()).toBe(false);
  });
});
