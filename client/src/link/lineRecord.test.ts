import { describe, expect, it } from 'vitest';
import { LineRecord, type TerminalLine } from './lineRecord';

describe('line record', () => {
  it.each([0, 1, 500, 501, 502, 1003, 2000])('after %i appends holds the newest 501 in order', (appends) => {
    const record = new LineRecord();
    for (let index = 1; index <= appends; index += 1) record.append(`#${index}`, 'output');
    const lines = record.toArray();
    const kept = Math.min(appends, 501);
    expect(lines).toHaveLength(kept);
    expect(record.length).toBe(kept);
    expect(lines.map((line) => line.text)).toEqual(
      Array.from({ length: kept }, (_, index) => `#${appends - kept + index + 1}`),
    );
    // Consecutive ids, oldest first.
    for (let index = 1; index < lines.length; index += 1) expect(lines[index].id).toBe(lines[index - 1].id + 1);
  });

  it('hands out the same array until it changes, and never changes an array it handed out', () => {
    const record = new LineRecord();
    for (let index = 0; index < 501; index += 1) record.append(`${index}`, 'output');
    const first = record.toArray();
    const copy = [...first];
    expect(record.toArray()).toBe(first);
    record.append('next', 'output');
    const second = record.toArray();
    expect(second).not.toBe(first);
    expect(first).toEqual(copy);
    expect(second[500].text).toBe('next');
    expect(second[0]).toBe(first[1]);
  });

  it('keeps counting ids over clears and over separate records', () => {
    const one = new LineRecord();
    one.append('a', 'output');
    const firstId = one.toArray()[0].id;
    one.clear();
    expect(one.toArray()).toEqual([]);
    one.append('b', 'output');
    const other = new LineRecord();
    other.append('c', 'output');
    expect(one.toArray()[0].id).toBe(firstId + 1);
    expect(other.toArray()[0].id).toBe(firstId + 2);
  });

  it('takes a given list as the record, keeping its newest 501 and their ids', () => {
    const given: TerminalLine[] = Array.from({ length: 600 }, (_, index) => ({
      id: 10_000 + index,
      text: `${index}`,
      timestamp: 0,
      type: 'output',
    }));
    const record = new LineRecord();
    record.replace(given);
    expect(record.toArray()).toEqual(given.slice(99));
    record.append('new', 'output');
    const lines = record.toArray();
    expect(lines).toHaveLength(501);
    expect(lines[0]).toBe(given[100]);
    expect(lines[500]).toMatchObject({ text: 'new', type: 'output', timestamp: expect.any(Number) });
  });
});
