import { agentMonogram } from './records';
import { describe, expect, it } from 'vitest';
import { closeAnswer, readFleetSessions, sessionIcon, sessionTitle, spawnMessage, uptimeMs } from './fleet';

describe('fleet sessions', () => {
  it('reads broken records and keeps what it can', () => {
    const sessions = readFleetSessions([
      { id: 's1', agent: 'Claude', shell: 'zsh', status: 'running', cwd: '/p', started_at: 1000, idle_ms: 0 },
      'junk',
      { id: 2, shell: null, status: 7, started_at: '2024-01-01T00:00:00Z', idle_ms: '5' },
      { started_at: 'soon' },
    ]);
    expect(sessions).toHaveLength(3);
    expect(sessions[1]).toEqual({ id: '2', agent: undefined, shell: '', status: '7', cwd: undefined, started_at: Date.UTC(2024, 0, 1), idle_ms: undefined });
    expect(sessions[2].started_at).toBeUndefined();
    expect(uptimeMs(sessions[0], 3_601_000)).toBe(3_600_000);
    expect(uptimeMs(sessions[2], 5)).toBeUndefined();
    expect(readFleetSessions({ sessions: [] })).toEqual([]);
  });

  it.each([
    [{ agent: 'Claude', shell: 'zsh' }, '\u{1F9E0}', 'Claude \u2022 zsh'],
    [{ agent: 'nemotron', shell: 'bash' }, '\u26A1', 'nemotron \u2022 bash'],
    [{ agent: 'codex', shell: 'bash' }, '\u{1F916}', 'codex \u2022 bash'],
    [{ shell: 'bash' }, '\u{1F4BB}', 'bash'],
    [{ agent: '', shell: 'fish' }, '\u{1F4BB}', 'fish'],
  ])('%o shows %s and %s', (fields, icon, title) => {
    const [session] = readFleetSessions([{ id: 'x', ...fields }]);
    expect(sessionIcon(session)).toBe(icon);
    expect(sessionTitle(session)).toBe(title);
  });

  it('sends the directory as typed', () => {
    expect(spawnMessage('  /srv/app ', 'aider')).toEqual({ type: 'spawn', cwd: '  /srv/app ', agent: 'aider', cols: 120, rows: 40, comfortCols: 120 });
  });
});

describe('the answer to close_session', () => {
  const closing = 's2';
  it.each([
    ['a list without the session', { type: 'sessions_list', sessions: [{ id: 's1' }] }, 'closed'],
    ['an empty list', { type: 'sessions_list', sessions: [] }, 'closed'],
    ['a list still holding it (an earlier poll)', { type: 'sessions_list', sessions: [{ id: 's1' }, { id: 's2' }] }, null],
    ['an unusable list', { type: 'sessions_list', sessions: 'none' }, null],
    ['its closed status', { type: 'session_status', session_id: 's2', status: 'closed', exit_code: 129 }, 'closed'],
    ["another session's closed status", { type: 'session_status', session_id: 's1', status: 'closed' }, null],
    ['a refusal naming it', { type: 'error', code: 'SESSION_NOT_FOUND', message: 'close_session: no session s2', session_id: 's2' }, { error: 'close_session: no session s2' }],
    ['a refusal without a message', { type: 'error', code: 'SESSION_NOT_FOUND', session_id: 's2' }, { error: 'SESSION_NOT_FOUND' }],
    ['an older host', { type: 'error', code: 'UNKNOWN_TYPE', message: 'unknown message type "close_session"' }, { error: 'unknown message type "close_session"' }],
    ["another request's unknown type", { type: 'error', code: 'UNKNOWN_TYPE', message: 'unknown message type "attach"' }, null],
    ['a refusal naming another session', { type: 'error', code: 'SESSION_NOT_FOUND', session_id: 's1' }, null],
    ["another screen's error", { type: 'error', code: 'LIFE_DATA_UNAVAILABLE', message: 'no life.json' }, null],
    ['output', { type: 'output', session_id: 's2', data: 'x' }, null],
    ['not a message', ['sessions_list'], null],
  ])('%s', (_name, message, answer) => {
    expect(closeAnswer(message, closing)).toEqual(answer);
  });
});

describe('agent monogram', () => {
  it.each([
    ['claude', 'CL'],
    ['Kimi', 'KI'],
    ['x', 'X'],
    ['  gemini ', 'GE'],
    ['\u00e9lan', '\u00c9L'],
    [undefined, '>_'],
    ['', '>_'],
  ])('%s reads %s', (agent, monogram) => {
    expect(agentMonogram(agent)).toBe(monogram);
  });
});
