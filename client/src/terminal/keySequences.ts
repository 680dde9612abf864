// What each key of the keyboard bar sends. DOM-free.

export interface BarKey {
  label: string;
  /** The characters sent; absent for the two modifier keys, which open their pickers. */
  sends?: string;
  modifier?: 'ctrl' | 'alt';
  /**
   * The final letter of a cursor key: it sends ESC [ letter, or ESC O letter once the program
   * switched the cursor keys to application mode (as xterm does).
   */
  cursor?: 'A' | 'B' | 'C' | 'D';
}

const ESC = '\x1b';

/** The main row, left to right. */
export const MAIN_ROW: readonly BarKey[] = [
  { label: 'Esc', sends: ESC },
  { label: 'Tab', sends: '\t' },
  { label: 'Ctrl', modifier: 'ctrl' },
  { label: 'Alt', modifier: 'alt' },
  { label: '\u2191', sends: `${ESC}[A`, cursor: 'A' },
  { label: '\u2193', sends: `${ESC}[B`, cursor: 'B' },
  { label: '\u2190', sends: `${ESC}[D`, cursor: 'D' },
  { label: '\u2192', sends: `${ESC}[C`, cursor: 'C' },
  { label: '/', sends: '/' },
  { label: '|', sends: '|' },
  { label: '~', sends: '~' },
  { label: 'C-c', sends: '\x03' },
  { label: 'C-l', sends: '\x0c' },
  { label: 'C-d', sends: '\x04' },
];

/** What `key` sends now: cursor keys follow the program's cursor key mode. */
export function barKeySends(key: BarKey, applicationCursorKeys: boolean): string | undefined {
  if (key.cursor !== undefined) return `${ESC}${applicationCursorKeys ? 'O' : '['}${key.cursor}`;
  return key.sends;
}

/** Control + letter: the letter's position in the alphabet as a control character. */
const control = (letter: string) => String.fromCharCode(letter.charCodeAt(0) - 96);

export const CTRL_PICKER: readonly BarKey[] = ['a', 'b', 'e', 'f', 'k', 'n', 'p', 'r', 't', 'u', 'w', 'x', 'y'].map(
  (letter) => ({ label: `C-${letter}`, sends: control(letter) }),
);

export const ALT_PICKER: readonly BarKey[] = ['b', 'f', 'd', '.'].map((key) => ({ label: `M-${key}`, sends: ESC + key }));

export const PICKER_TITLES = { ctrl: 'Ctrl+', alt: 'Alt+' } as const;

/** The recognition language: the browser's own when it is Portuguese, else Brazilian Portuguese. */
export function recognitionLanguage(browserLanguage: string | undefined): string {
  return browserLanguage && browserLanguage.toLowerCase().startsWith('pt') ? browserLanguage : 'pt-BR';
}

/** Whether the bar shows: touch events, or a window narrower than 768 px. */
export function barShownFor(hasTouchEvents: boolean, windowWidth: number): boolean {
  return hasTouchEvents || windowWidth < 768;
}

/** Whether this window shows the bar now: as barShownFor, or a touch screen without touch events. */
export function barShownHere(): boolean {
  const touch = 'ontouchstart' in window;
  return barShownFor(touch, window.innerWidth) || (!touch && navigator.maxTouchPoints > 0);
}
