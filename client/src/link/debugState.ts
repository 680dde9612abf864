// The diagnostics record: counters of the connection that the session store updates in place and
// the diagnostics overlay shows, so that a connection problem can be read off the screen.
// One record per page, never reset; reconnecting adds to the counters.

export interface DebugState {
  /** "--" until the first `auth_result`, then "ok" or "fail". */
  auth: string;
  /** "none", "sent", or "skipped(ws=…,sid=…,sent=…)" when the initial spawn was not sent. */
  spawn: string;
  /** `output` and `scrollback` messages received. */
  outCount: number;
  /** Their `data` lengths in UTF-16 code units. */
  outBytes: number;
  /** Inputs actually sent. */
  inCount: number;
  /** Hex dump of the first 12 code units of the last input sent. */
  lastInHex: string;
  /** Size of the initial spawn. */
  rows: number;
  cols: number;
  /** Nothing writes it; the overlay shows "--". */
  lastErr: string;
}

export const debugState: DebugState = {
  auth: '--',
  spawn: 'none',
  outCount: 0,
  outBytes: 0,
  inCount: 0,
  lastInHex: '--',
  rows: 0,
  cols: 0,
  lastErr: '--',
};

/**
 * The UTF-16 code units of `text` in lower-case hexadecimal, at least two digits each, separated
 * by single blanks; at most `maxUnits` units when given.
 */
export function hexDump(text: string, maxUnits = Infinity): string {
  const count = Math.min(text.length, maxUnits);
  const parts: string[] = [];
  for (let index = 0; index < count; index += 1) {
    parts.push(text.charCodeAt(index).toString(16).padStart(2, '0'));
  }
  return parts.join(' ');
}

/** The overlay's one line, built from the record as it is now. */
export function formatDebugLine(state: DebugState = debugState): string {
  return (
    `auth=${state.auth} spawn=${state.spawn} out=${state.outCount}/${state.outBytes}B ` +
    `in=${state.inCount} lastIn=${state.lastInHex} rows=${state.rows}x${state.cols} err=${state.lastErr}`
  );
}

/**
 * Whether the page address asks for diagnostics: its query string contains "debug=1" (a plain
 * substring test). Any failure reading the address counts as no.
 */
export function isDebugEnabled(scope: unknown = globalThis): boolean {
  try {
    const search = (scope as { location?: { search?: unknown } }).location?.search;
    return typeof search === 'string' && search.includes('debug=1');
  } catch {
    return false;
  }
}
