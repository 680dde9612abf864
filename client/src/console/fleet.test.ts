import { describe, expect, it } from 'vitest';
import { readFleetSessions, sessionIcon, sessionTitle, spawnMessage, uptimeMs } from './fleet';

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
