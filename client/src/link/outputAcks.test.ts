import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACK_DELAY_MS, OutputAcknowledger } from './outputAcks';

describe('OutputAcknowledger', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('acknowledges a quarter window at once and smaller amounts after a short wait', () => {
    const sent: Array<[string, number]> = [];
    const acks = new OutputAcknowledger();
    acks.start(1000, (session, length) => sent.push([session, length]));
    acks.receipt('s', 100, 1)();
    acks.receipt('s', 100, 1)();
    expect(sent).toEqual([]);
    acks.receipt('s', 60, 1)();
    expect(sent).toEqual([['s', 260]]);
    acks.receipt('s', 10, 1)();
    acks.receipt('t', 5, 0); // a frame no view shows counts at once
    vi.advanceTimersByTime(ACK_DELAY_MS);
    expect(sent).toEqual([['s', 260], ['s', 10], ['t', 5]]);
  });

  it('waits for every view, counts once, and forgets an earlier connection', () => {
    const sent: Array<[string, number]> = [];
    const acks = new OutputAcknowledger();
    acks.start(40, (session, length) => sent.push([session, length]));
    const parsed = acks.receipt('s', 10, 2);
    parsed();
    expect(sent).toEqual([]);
    parsed();
    parsed();
    expect(sent).toEqual([['s', 10]]);
    const late = acks.receipt('s', 10, 1);
    acks.start(40, (session, length) => sent.push([session, length]));
    late();
    vi.advanceTimersByTime(ACK_DELAY_MS);
    expect(sent).toEqual([['s', 10]]);
  });

  it('does nothing for a host that announced no window', () => {
    const send = vi.fn();
    const acks = new OutputAcknowledger();
    acks.start(0, send);
    expect(acks.enabled).toBe(false);
    acks.receipt('s', 10, 1)();
    vi.advanceTimersByTime(ACK_DELAY_MS);
    expect(send).not.toHaveBeenCalled();
  });
});
