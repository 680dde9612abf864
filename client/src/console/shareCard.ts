// The share card's figures and the text that is shared or copied.
import { formatSeconds } from './format';
import { agentIcon, isRecord, numberOf, textOf } from './records';

export interface ShareCard {
  agent_name: string;
  duration_seconds?: number;
  exit_code?: number;
  cwd: string;
  files_modified?: number;
  tests_passed?: number;
  tests_failed?: number;
}

export const SHARE_TAGS = '#QU0RVEX #TerminalRemote';
const CHECK = '\u2705';
const CROSS = '\u274C';
const FOLDER = '\u{1F4C1}';

export function readShareCard(value: unknown): ShareCard | null {
  if (!isRecord(value)) return null;
  return {
    agent_name: textOf(value.agent_name),
    duration_seconds: numberOf(value.duration_seconds),
    exit_code: numberOf(value.exit_code),
    cwd: textOf(value.cwd),
    files_modified: numberOf(value.files_modified),
    tests_passed: numberOf(value.tests_passed),
    tests_failed: numberOf(value.tests_failed),
  };
}

export function shareCardIcon(card: Pick<ShareCard, 'agent_name'>): string {
  return agentIcon(card.agent_name, agentIcon('other'));
}

/** The last segment of the path, or the whole path when it ends in "/". */
export function projectName(cwd: string): string {
  const segments = cwd.split('/');
  const last = segments[segments.length - 1];
  return last === '' ? cwd : last;
}

export function succeeded(card: Pick<ShareCard, 'exit_code'>): boolean {
  return card.exit_code === 0;
}

export function hasTests(card: Pick<ShareCard, 'tests_passed' | 'tests_failed'>): boolean {
  return card.tests_passed !== undefined || card.tests_failed !== undefined;
}

/** The marks for success and failure: emoji, or plain glyphs where emoji would show as boxes. */
export interface ResultMarks {
  check: string;
  cross: string;
}
export const EMOJI_MARKS: ResultMarks = { check: CHECK, cross: CROSS };
export const PLAIN_MARKS: ResultMarks = { check: '\u2713', cross: '\u2717' };

/** The tests box value: "5✅" or "0✅ | 3❌". */
export function testsFigure(card: Pick<ShareCard, 'tests_passed' | 'tests_failed'>, marks = EMOJI_MARKS): string {
  const passed = `${card.tests_passed ?? 0}${marks.check}`;
  const failed = card.tests_failed ?? 0;
  return failed > 0 ? `${passed} | ${failed}${marks.cross}` : passed;
}

export function exitFigure(card: Pick<ShareCard, 'exit_code'>, marks = EMOJI_MARKS): string {
  return succeeded(card) ? marks.check : marks.cross;
}

export function buildShareText(card: ShareCard, translate: (key: string) => string): string {
  const exit = succeeded(card) ? `${CHECK} Sucesso` : `${CROSS} Exit ${card.exit_code ?? '--'}`;
  const lines = [
    `${shareCardIcon(card)} ${translate('viral_card_title')}`,
    '',
    `${translate('viral_card_agent')}: ${card.agent_name}`,
    `${translate('viral_card_duration')}: ${formatSeconds(card.duration_seconds)}`,
    `${translate('viral_card_exit')}: ${exit}`,
    `${FOLDER} ${projectName(card.cwd)}`,
  ];
  if (card.files_modified !== undefined) {
    lines.push(`${translate('viral_card_files')}: ${card.files_modified}`);
  }
  if (hasTests(card)) {
    const failed = card.tests_failed ?? 0;
    const failedPart = failed > 0 ? `, ${failed} failed` : '';
    lines.push(`${translate('viral_card_tests')}: ${card.tests_passed ?? 0} passed${failedPart}`);
  }
  return `${lines.join('\n')}\n\n${SHARE_TAGS}`;
}
