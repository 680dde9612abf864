// Pasting into the terminal. Every way of pasting (the keyboard's paste, the key bar's paste
// button, the paste box, a middle click) turns its text into input here, so that pasted text can
// never act as keys: it carries no escape character (an embedded end-of-paste marker would end
// the bracketed paste early and run what follows it), and it is bracketed when the program asked
// for bracketed paste, so that a shell keeps pasted lines on its command line. DOM-free.

export const PASTE_START = '\x1b[200~';
export const PASTE_END = '\x1b[201~';

/**
 * The input for pasting `text`: the paste markers and every other ESC (and the one-byte CSI) are
 * removed, line ends become carriage returns (as the Enter key sends), and the result is wrapped
 * in the paste markers when `bracketed`. Empty when nothing is left to paste.
 */
export function pasteInput(text: string, bracketed: boolean): string {
  const clean = text
    .split(PASTE_START)
    .join('')
    .split(PASTE_END)
    .join('')
    .split('\x1b')
    .join('')
    .split('\x9b')
    .join('')
    .replace(/\r?\n/g, '\r');
  if (clean === '') return '';
  return bracketed ? PASTE_START + clean + PASTE_END : clean;
}
