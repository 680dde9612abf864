import { describe, expect, it } from 'vitest';
import { buildShareText, projectName, readShareCard, testsFigure } from './shareCard';

const english: Record<string, string> = {
  viral_card_title: 'Achievement unlocked!',
  viral_card_agent: 'Agent',
  viral_card_duration: 'Duration',
  viral_card_exit: 'Exit code',
  viral_card_files: 'Files modified',
  viral_card_tests: 'Tests',
};
const translate = (key: string) => english[key] ?? key;

function text(fields: Record<string, unknown>): string {
  const card = readShareCard({ agent_name: 'claude', duration_seconds: 3725, exit_code: 0, cwd: '/home/u/app', ...fields });
  if (!card) throw new Error('no card');
  return buildShareText(card, translate);
}

describe('share text', () => {
  it('builds every line for a full successful run', () => {
    expect(text({ files_modified: 4, tests_passed: 12, tests_failed: 1 })).toBe(
      '\u{1F9E0} Achievement unlocked!\n\n' +
        'Agent: claude\n' +
        'Duration: 1h 2m 5s\n' +
        'Exit code: \u2705 Sucesso\n' +
        '\u{1F4C1} app\n' +
        'Files modified: 4\n' +
        'Tests: 12 passed, 1 failed\n\n' +
        '#QU0RVEX #TerminalRemote',
    );
  });

  it.each([
    ['exit 2', { exit_code: 2 }, 'Exit code: \u274C Exit 2\n', true],
    ['only failed', { tests_failed: 3 }, 'Tests: 0 passed, 3 failed\n', true],
    ['none failed', { tests_passed: 5, tests_failed: 0 }, 'Tests: 5 passed\n', true],
    ['trailing slash', { cwd: '/home/u/app/' }, '\u{1F4C1} /home/u/app/\n', true],
    ['no files', {}, 'Files modified', false],
    ['no tests', {}, 'Tests:', false],
    ['unknown agent', { agent_name: 'codex' }, '\u{1F916} Achievement', true],
  ])('%s', (_name, fields, fragment, present) => {
    expect(text(fields).includes(fragment)).toBe(present);
  });

  it('the tests box leaves the failed part out at zero', () => {
    expect(testsFigure({ tests_failed: 3 })).toBe('0\u2705 | 3\u274C');
    expect(testsFigure({ tests_passed: 5, tests_failed: 0 })).toBe('5\u2705');
  });

  it('project name is the last segment', () => {
    expect(projectName('/a/b/c')).toBe('c');
    expect(projectName('relative')).toBe('relative');
    expect(projectName('')).toBe('');
  });

  it('reads a broken record without failing', () => {
    expect(readShareCard('nope')).toBeNull();
    const card = readShareCard({ agent_name: 5, cwd: null, duration_seconds: 'long' });
    expect(card).toMatchObject({ agent_name: '5', cwd: '', duration_seconds: undefined });
    expect(buildShareText(card!, translate)).toContain('Duration: --\n');
  });
});
