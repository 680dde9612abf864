// Links in terminal output: a plain URL is shown as what it opens, but an OSC 8 hyperlink may show
// any text ("https://docs.python.org/3/") and lead somewhere else. These helpers say whether the
// text on screen names the address a link really opens. DOM-free.

/** A cell range of the terminal (1-based columns and rows, both ends included). */
export interface CellRange {
  start: { x: number; y: number };
  end: { x: number; y: number };
}

/** The text of a range, read with `line(row)` (a 0-based buffer row's text, or undefined). */
export function rangeText(range: CellRange, line: (row: number) => string | undefined): string {
  let text = '';
  for (let y = range.start.y; y <= range.end.y; y += 1) {
    const row = line(y - 1) ?? '';
    const from = y === range.start.y ? range.start.x - 1 : 0;
    const to = y === range.end.y ? range.end.x : row.length;
    text += row.slice(from, to);
  }
  return text.trim();
}

function parse(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/**
 * Whether the shown text fails to name the target: anything but the target itself (the same
 * address once parsed, with or without its scheme) counts as hiding it.
 */
export function hidesTarget(shown: string, target: string): boolean {
  const real = parse(target);
  if (real === null) return true;
  const text = shown.trim();
  if (text === target) return false;
  const named = parse(text) ?? (/^[a-z][a-z0-9+.-]*:/i.test(text) ? null : parse(`${real.protocol}//${text}`));
  return named === null || named.href !== real.href;
}

type Listener = (request: LinkRequest | null) => void;

/** A link whose shown text hides its target, waiting for the user's answer. */
export interface LinkRequest {
  shown: string;
  target: string;
}

let pending: LinkRequest | null = null;
const listeners = new Set<Listener>();
let opener: ((target: string) => void) | null = null;

/** Asks the user before `open` runs for a link whose text hides its target. */
export function askBeforeOpening(request: LinkRequest, open: (target: string) => void): void {
  pending = request;
  opener = open;
  for (const listener of listeners) listener(pending);
}

/** The user's answer: true opens the target. */
export function answerLinkRequest(open: boolean): void {
  const request = pending;
  const run = opener;
  pending = null;
  opener = null;
  for (const listener of listeners) listener(null);
  if (open && request && run) run(request.target);
}

export function currentLinkRequest(): LinkRequest | null {
  return pending;
}

/** Follows the pending request; returns the function that stops following it. */
export function onLinkRequest(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
