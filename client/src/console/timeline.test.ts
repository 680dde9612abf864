import { describe, expect, it } from 'vitest';
import { loadLocale, setLocale } from '../link/catalog';
import {
  eventPreview,
  eventTime,
  hasPager,
  nextPageOffset,
  pageCountText,
  pagerProgress,
  panelStatusText,
  panelTitle,
  panelsFromFleet,
  previousPageOffset,
  readTimelineReply,
  sessionChips,
} from './timeline';

describe('paging', () => {
  it('walks a total of 230 through offsets 0, 50, 100, 150, 180 and back', () => {
    const forward = [0];
    while (true) {
      const next = nextPageOffset(forward[forward.length - 1], 230);
      if (next === forward[forward.length - 1]) break;
      forward.push(next);
    }
    expect(forward).toEqual([0, 50, 100, 150, 180]);
    expect(forward.map((offset) => pageCountText(offset, 230))).toEqual([
      '1-50 / 230',
      '51-100 / 230',
      '101-150 / 230',
      '151-200 / 230',
      '181-230 / 230',
    ]);
    expect(pagerProgress(180, 230)).toBe(100);
    expect(pagerProgress(0, 230)).toBeCloseTo(21.74, 2);
    expect(previousPageOffset(180)).toBe(130);
    expect(previousPageOffset(30)).toBe(0);
  });

  it('shows the count but no pager for exactly 50', () => {
    expect(pageCountText(0, 50)).toBe('1-50 / 50');
    expect(hasPager(50)).toBe(false);
    expect(hasPager(51)).toBe(true);
    expect(nextPageOffset(0, 50)).toBe(0);
  });
});

describe('eventPreview', () => {
  const long = 'x'.repeat(120);
  it.each([
    ['data text cut to 80', JSON.stringify({ data: long }), 'x'.repeat(80)],
    ['message whole', JSON.stringify({ message: long }), long],
    ['empty data falls to message', JSON.stringify({ data: '', message: 'hi' }), 'hi'],
    ['neither: own JSON cut', JSON.stringify({ code: 1, detail: long }), JSON.stringify({ code: 1, detail: long }).slice(0, 80)],
    ['not JSON cut to 80', `not json ${long}`, `not json ${long}`.slice(0, 80)],
    ['number whole', '12345', '12345'],
    ['JSON string whole', JSON.stringify(long), JSON.stringify(long)],
    ['null whole', 'null', 'null'],
    ['array as object', '[1,2]', '[1,2]'],
    ['bracketed-paste switch and colours dropped', JSON.stringify({ data: '\x1b[?2004h\x1b[01;32mu@h\x1b[00m:~$ ' }), 'u@h:~$'],
    ['title, charset and keypad escapes dropped', JSON.stringify({ data: '\x1b]0;u@h: ~\x07\x1b(B\x1b=ok\x1b>' }), 'ok'],
    ['line breaks as one blank', JSON.stringify({ data: 'one\r\ntwo\r\n\r\nthree' }), 'one two three'],
    ['stray controls dropped', JSON.stringify({ data: 'a\x07b\x08c\x00' }), 'abc'],
    ['cut after removing escapes', JSON.stringify({ data: `\x1b[31m${long}` }), 'x'.repeat(80)],
    ['escapes in a message', JSON.stringify({ message: '\x1b[1mbold\x1b[0m' }), 'bold'],
    ['escapes in text that is not JSON', '\x1b[2Jcleared', 'cleared'],
    ['one byte of input', JSON.stringify({ message: '1 bytes', bytes: 1 }), '1 byte'],
    ['many bytes of input', JSON.stringify({ message: '1500 bytes', bytes: 1500 }), '1.500 bytes'],
  ])('%s', (_name, data, expected) => {
    expect(eventPreview(data)).toBe(expected);
  });
});

describe('eventTime', () => {
  it('formats epoch milliseconds and ISO texts, and marks unreadable ones', () => {
    expect(eventTime(Date.UTC(2024, 0, 1, 13, 4, 5))).toMatch(/^\d\d:\d\d:\d\d$/);
    expect(eventTime('2024-01-01T13:04:05Z')).toMatch(/^\d\d:\d\d:\d\d$/);
    expect(eventTime('yesterday')).toBe('--:--:--');
    expect(eventTime(undefined)).toBe('--:--:--');
  });
});

describe('panels from the fleet', () => {
  it('places the first four sessions in order and leaves the rest pending', () => {
    const panels = panelsFromFleet([
      { id: 'aaaaaaaa-1', agent: 'kimi', shell: 'bash', status: 'running' },
      null,
      { id: 'bbbbbbbb-2', shell: 'zsh', status: 'pending' },
      { id: '', shell: 'sh', status: 'running' },
    ]);
    expect(panels.map((panel) => [panel.id, panel.label, panel.status])).toEqual([
      ['aaaaaaaa-1', 'kimi \u2022 bash', 'running'],
      ['bbbbbbbb-2', 'zsh', 'pending'],
      ['panel-3', 'Terminal 3', 'pending'],
      ['panel-4', 'Terminal 4', 'pending'],
    ]);
    expect(sessionChips(panels)).toEqual(['aaaaaaaa-1']);
  });

  it('takes only four of a very long list', () => {
    const sessions = Array.from({ length: 10_000 }, (_, n) => ({ id: `s${n}`, shell: 'sh', status: 'idle' }));
    expect(panelsFromFleet(sessions).map((panel) => panel.id)).toEqual(['s0', 's1', 's2', 's3']);
    expect(panelsFromFleet(undefined).every((panel) => panel.status === 'pending')).toBe(true);
  });

  it.each([
    ['pt', 'Sessao 01234567', 'em execucao', 'agente ativo'],
    ['en', 'Session 01234567', 'running', 'agent active'],
    ['zh', '会话 01234567', '运行中', '代理运行中'],
  ])('titles an unlabelled panel and its status in %s, and keeps unknown statuses', async (locale, title, running, agent) => {
    await loadLocale(locale);
    setLocale(locale);
    try {
      expect(panelTitle({ id: '0123456789abcdef', label: '', status: 'running' })).toBe(title);
      expect(panelStatusText('running')).toBe(running);
      expect(panelStatusText('agent_active')).toBe(agent);
      expect(panelStatusText('zombie')).toBe('zombie');
    } finally {
      setLocale('pt');
    }
  });
});

describe('readTimelineReply', () => {
  it('accepts the selected session and reads its events', () => {
    const reply = readTimelineReply(
      {
        type: 'timeline',
        session_id: 's1',
        total: 230,
        events: [{ id: 7, timestamp: 1, event_type: 'output', event_data: '{"data":"hi"}' }, 'junk', { event_data: { a: 1 } }],
      },
      's1',
    );
    expect(reply?.total).toBe(230);
    expect(reply?.events).toEqual([
      { id: 7, timestamp: 1, event_type: 'output', event_data: '{"data":"hi"}' },
      { timestamp: undefined, event_type: '', event_data: '{"a":1}' },
    ]);
  });

  it('refuses other sessions and other messages; an unusable total counts the events', () => {
    expect(readTimelineReply({ type: 'timeline', session_id: 's2', events: [] }, 's1')).toBeNull();
    expect(readTimelineReply({ type: 'timeline', session_id: 's1', events: [] }, null)).toBeNull();
    expect(readTimelineReply({ type: 'sessions_list' }, 's1')).toBeNull();
    expect(readTimelineReply(null, 's1')).toBeNull();
    expect(readTimelineReply({ type: 'timeline', session_id: 's1', events: [{}, {}], total: 'many' }, 's1')?.total).toBe(2);
    expect(readTimelineReply({ type: 'timeline', session_id: 's1', total: -4 }, 's1')).toEqual({ events: [], total: 0 });
  });
});
