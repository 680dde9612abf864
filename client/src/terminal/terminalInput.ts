// The input side of one terminal view: keys, touch keyboards, IME compositions and pastes become
// input strings for the host. The component translates keys itself (xterm's bytes); the view adds
// the chords of a desktop terminal (clear, copy, zoom), hardens the hidden input against
// autocorrection, and sends every paste through the one safe paste function.
import type { Terminal } from '@xterm/xterm';
import { hexDump } from '../link/debugState';
import { pasteInput } from './paste';
import { writeClipboard } from './terminalCopy';
import type { ViewLifetime } from './viewLifetime';

export const DATA_LOG_TAG = '[TerminalRenderer:data]';
export const IME_LOG_TAG = '[TerminalRenderer:ime]';
const LOG_TAG = '[TerminalRenderer]';

function randomName(): string {
  let name = '';
  while (name.length < 6) name += Math.floor(Math.random() * 36).toString(36);
  return `quorvex-term-${name}`;
}

/** What the view's own chords act on. */
export interface InputActions {
  /** Zooms the font one step in (1) or out (-1), or back to the mode's own size (0). */
  zoom(step: 1 | -1 | 0): void;
}

export type ChordAction = 'clear' | 'copy' | 'paste' | 'zoom-in' | 'zoom-out' | 'zoom-reset' | 'unit-separator';

/**
 * The view's own action for a key event, or null when the key goes to the component (and so to
 * the program). Control+K is the program's (readline's kill-line); clearing is Control+Shift+K,
 * as in Linux terminals, or Command+K (macOS). Control+Shift+C copies the selection and
 * Control+Shift+V pastes (the browser's own paste, which the paste listener takes);
 * Control+= / - / 0 zoom the font; Control+/ sends US, as xterm does.
 */
export function chordAction(event: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>): ChordAction | null {
  const letter = event.code.startsWith('Key') ? event.code.slice(3).toLowerCase() : event.key.toLowerCase();
  if (event.altKey) return null;
  if (event.metaKey && !event.ctrlKey && !event.shiftKey && letter === 'k') return 'clear';
  if (!event.ctrlKey || event.metaKey) return null;
  if (event.shiftKey) {
    if (letter === 'k') return 'clear';
    if (letter === 'c') return 'copy';
    if (letter === 'v') return 'paste';
    if (event.key === '+' || event.code === 'Equal') return 'zoom-in';
    return null;
  }
  if (event.key === '=' || event.key === '+') return 'zoom-in';
  if (event.key === '-') return 'zoom-out';
  if (event.key === '0') return 'zoom-reset';
  if (event.key === '/') return 'unit-separator';
  return null;
}

type KeyFields = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey' | 'isComposing' | 'keyCode'>;

/**
 * What a key pressed while the terminal's input does not have the keyboard sends to the program,
 * as the component would send it: typed characters, Enter, Backspace and the arrows. Null for
 * every other key (Tab moves between controls, chords belong to the page, a composition belongs
 * to the input method).
 */
export function strayKeyData(event: KeyFields, applicationCursor = false): string | null {
  if (event.isComposing || event.keyCode === 229) return null;
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  const arrow = ARROW_FINALS[event.key];
  if (arrow !== undefined) return (applicationCursor ? '\x1bO' : '\x1b[') + arrow;
  if (event.key === 'Enter') return '\r';
  if (event.key === 'Backspace') return '\x7f';
  // One character (a letter, a digit, a symbol, an accented letter, an emoji); named keys
  // ("Tab", "Shift", "Dead", "Unidentified") are longer.
  const characters = [...event.key];
  if (characters.length !== 1 || characters[0] < ' ' || characters[0] === '\x7f') return null;
  return event.key;
}

const ARROW_FINALS: Record<string, string> = { ArrowUp: 'A', ArrowDown: 'B', ArrowRight: 'C', ArrowLeft: 'D' };

/** The keys that begin a typed character (Shift for a capital): they give the terminal the keyboard. */
const TYPING_MODIFIERS = new Set(['Shift', 'AltGraph', 'CapsLock']);

/** Where the page's keyboard is when no control has it. */
function keyboardIsNowhere(element: Element | null): boolean {
  return element === null || element === document.body || element === document.documentElement;
}

export class TerminalInput {
  private terminal: Terminal | null = null;
  private imeHandled = false;
  /** Set once the hidden input's own events send typed text (see filterKey). */
  private inputHardened = false;

  constructor(
    private readonly life: ViewLifetime,
    /** Sends one piece of input to the host. */
    private readonly send: (data: string) => void,
    private readonly actions: InputActions,
  ) {}

  attach(terminal: Terminal, host: HTMLElement): void {
    this.terminal = terminal;
    this.hardenInput(terminal);
    this.takePastes(host);
  }

  /** Pastes `text` into the program, through the safe paste function. */
  paste(text: string): void {
    const terminal = this.terminal;
    if (!terminal) return;
    const data = pasteInput(text, terminal.modes.bracketedPasteMode);
    if (data === '') return;
    console.info(DATA_LOG_TAG, `paste len=${data.length}`);
    this.send(data);
  }

  /**
   * Every paste into the terminal (keyboard, context menu, the browser's middle-click paste) is
   * taken before the component sees it, which would bracket it unsafely. A middle click pastes the
   * selection of the terminal or the page where there is one, as the primary selection.
   */
  private takePastes(host: HTMLElement): void {
    this.life.listen(
      host,
      'paste',
      ((event: ClipboardEvent) => {
        event.preventDefault();
        event.stopPropagation();
        this.paste(event.clipboardData?.getData('text/plain') ?? '');
      }) as EventListener,
      { capture: true },
    );
    let selectionPasted = false;
    this.life.listen(
      host,
      'mousedown',
      ((event: MouseEvent) => {
        if (event.button !== 1) return;
        selectionPasted = false;
        const text = this.primarySelection();
        if (text === '') return;
        // The browser would paste on release: this click's paste is the selection, once.
        event.preventDefault();
        selectionPasted = true;
        this.paste(text);
      }) as EventListener,
      { capture: true },
    );
    const swallowIfPasted = ((event: MouseEvent) => {
      if (event.button === 1 && selectionPasted) event.preventDefault();
    }) as EventListener;
    this.life.listen(host, 'mouseup', swallowIfPasted, { capture: true });
    this.life.listen(host, 'auxclick', ((event: MouseEvent) => {
      swallowIfPasted(event);
      if (event.button === 1) selectionPasted = false;
    }) as EventListener, { capture: true });
  }

  /** The terminal's selection, else the page's (outside the terminal's hidden input). */
  private primarySelection(): string {
    const inTerminal = this.terminal?.getSelection() ?? '';
    if (inTerminal !== '') return inTerminal;
    const selection = typeof window.getSelection === 'function' ? window.getSelection() : null;
    if (!selection || selection.isCollapsed) return '';
    if (this.terminal?.textarea && selection.anchorNode && this.terminal.textarea.contains(selection.anchorNode)) return '';
    return selection.toString();
  }

  /** Passes what the component sends (its translated keys) on to the host. */
  forwardKeys(terminal: Terminal): void {
    this.life.track(
      terminal.onData((data) => {
        // The component finishes an interrupted composition by sending what is left of it in the
        // hidden input, which is nothing once the composition's end has sent it.
        if (data === '') return;
        console.info(DATA_LOG_TAG, `hex=${hexDump(data)} len=${data.length}`);
        this.send(data);
      }),
    );
    terminal.attachCustomKeyEventHandler(this.filterKey);
  }

  /**
   * Keys typed on this view while its input does not have the keyboard go to the program all the
   * same, in the order typed. That is the time from the view's showing until the component has
   * loaded and its input took the keyboard (a user who just paired types at once), or after a
   * click that left the keyboard on the page. Only keys the page itself would drop are taken:
   * none while a control or a dialog has the keyboard, and none while the view is hidden.
   */
  catchStrayKeys(host: HTMLElement, shown: () => boolean): void {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !shown()) return;
      const input = this.terminal?.textarea ?? null;
      const focused = document.activeElement;
      if (focused !== null && focused === input) return;
      if (!keyboardIsNowhere(focused) && !(focused !== null && host.contains(focused))) return;
      if (document.querySelector('[aria-modal="true"]')) return;
      const data = strayKeyData(event, this.terminal?.modes.applicationCursorKeysMode ?? false);
      if (data === null && !TYPING_MODIFIERS.has(event.key)) return;
      // The next keys go straight to the component.
      input?.focus({ preventScroll: true });
      if (data === null) return;
      event.preventDefault();
      event.stopPropagation();
      console.info(DATA_LOG_TAG, `caught hex=${hexDump(data)} len=${data.length}`);
      this.send(data);
    };
    this.life.listen(window, 'keydown', onKeyDown as EventListener, { capture: true });
  }

  private readonly filterKey = (event: KeyboardEvent): boolean => {
    const action = chordAction(event);
    // The browser pastes on its own; the component must not turn the chord into a key.
    if (action === 'paste') return false;
    if (action !== null) {
      event.preventDefault();
      if (event.type === 'keydown') this.runChord(action);
      return false;
    }
    // Text that a key press types (spaces, capitals, accented letters, characters after a dead
    // key) is sent by the component on "keypress", and the browser then offers the same text to
    // the hidden input as "beforeinput", which sends it for touch keyboards. One of the two must
    // stay silent: the before-input path serves every keyboard, so the keypress is left out.
    // Keys the component translates on "keydown" (letters, digits, Enter, arrows, Ctrl and Alt
    // combinations) cancel the event there and never reach either.
    if (event.type === 'keypress' && this.inputHardened) return false;
    return true;
  };

  private runChord(action: ChordAction): void {
    const terminal = this.terminal;
    if (!terminal) return;
    switch (action) {
      case 'clear':
        terminal.clear();
        break;
      case 'paste':
        break;
      case 'copy': {
        const text = terminal.getSelection();
        if (text === '') break;
        try {
          writeClipboard(text);
        } catch (error) {
          console.warn(LOG_TAG, 'copy failed:', error);
        }
        break;
      }
      case 'zoom-in':
        this.actions.zoom(1);
        break;
      case 'zoom-out':
        this.actions.zoom(-1);
        break;
      case 'zoom-reset':
        this.actions.zoom(0);
        break;
      case 'unit-separator':
        // xterm sends US for Control+/ (as for Control+_); the component sends nothing.
        this.send('\x1f');
        break;
    }
  }

  private hardenInput(terminal: Terminal): void {
    const input = terminal.textarea;
    if (!input) {
      console.warn(LOG_TAG, 'textarea nao disponivel apos open; autocorrect nao desligado');
      return;
    }
    const attributes: Record<string, string> = {
      autocorrect: 'off',
      autocapitalize: 'off',
      spellcheck: 'false',
      autocomplete: 'off',
      'data-gramm': 'false',
      'data-gramm_editor': 'false',
      inputmode: 'text',
      'data-lpignore': 'true',
      'data-form-type': 'other',
      name: randomName(),
    };
    for (const [name, value] of Object.entries(attributes)) input.setAttribute(name, value);

    const send = this.send;
    const clearSoon = () => this.life.later(() => (input.value = ''), 0);
    this.life.listen(input, 'compositionstart', () => {
      console.info(IME_LOG_TAG, 'compositionstart');
      this.imeHandled = false;
    });
    this.inputHardened = true;
    this.life.listen(input, 'beforeinput', ((event: InputEvent) => {
      if (event.inputType === 'insertText' && event.data) {
        event.preventDefault();
        this.imeHandled = true;
        send(event.data);
        clearSoon();
      } else if (event.inputType === 'deleteContentBackward') {
        event.preventDefault();
        send('\x7f');
        clearSoon();
      }
    }) as EventListener);
    this.life.listen(input, 'compositionupdate', ((event: CompositionEvent) => {
      console.info(IME_LOG_TAG, `compositionupdate data="${event.data}" hex=${hexDump(event.data ?? '')}`);
    }) as EventListener);
    this.life.listen(input, 'compositionend', ((event: CompositionEvent) => {
      const data = event.data ?? '';
      console.info(IME_LOG_TAG, `compositionend data="${data}" hex=${hexDump(data)} imeHandled=${this.imeHandled}`);
      if (data && !this.imeHandled) send(data);
      // Emptying the field also keeps the component from sending the composition a second time.
      input.value = '';
      this.imeHandled = false;
    }) as EventListener);
  }

  dispose(): void {
    this.terminal = null;
  }
}
