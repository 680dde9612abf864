// Reading what the host sends. Every list may be missing, hold non-objects or records whose
// fields have the wrong type; these helpers keep what can be shown and never throw.

export type UnknownRecord = Record<string, unknown>;

export function isRecord(value: unknown): value is UnknownRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The objects of a list; anything that is not a list reads as empty. */
export function recordsOf(value: unknown): UnknownRecord[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isRecord);
}

/** A text field: strings as they are, finite numbers as their decimal text, else `fallback`. */
export function textOf(value: unknown, fallback = ''): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return fallback;
}

/** An optional text field: absent (undefined) unless it is a non-empty text. */
export function optionalTextOf(value: unknown): string | undefined {
  const text = textOf(value);
  return text === '' ? undefined : text;
}

export function numberOf(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

const AGENT_ICONS: Record<string, string> = {
  kimi: '\u{1F916}',
  claude: '\u{1F9E0}',
  aider: '\u{1F527}',
  gemini: '\u2728',
  glm: '\u{1F916}',
  nemotron: '\u26A1',
};
const DEFAULT_AGENT_ICON = '\u{1F916}';
const PLAIN_SHELL_ICON = '\u{1F4BB}';

/** Icon of an agent CLI by its lower-cased name; a session without agent gets a computer. */
export function agentIcon(agent: string | undefined, noAgentIcon = PLAIN_SHELL_ICON): string {
  if (!agent) return noAgentIcon;
  return AGENT_ICONS[agent.toLowerCase()] ?? DEFAULT_AGENT_ICON;
}

/**
 * The text stand-in for an agent's icon where emoji cannot be drawn: the first two letters of the
 * agent's name in capitals, or a prompt for a plain shell.
 */
export function agentMonogram(agent: string | undefined): string {
  const name = (agent ?? '').trim();
  return name === '' ? '>_' : [...name].slice(0, 2).join('').toUpperCase();
}
