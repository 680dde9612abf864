// The input side of one terminal view: keys, touch keyboards and IME compositions become input
// strings for the host. The component translates keys itself (xterm's bytes); its hidden input
// is hardened against autocorrection and its own events carry typed text.
import type { Terminal } from '@xterm/xterm';
import { hexDump } from '../link/debugState';
import type { ViewLifetime } from './viewLifetime';

export const DATA_LOG_TAG = '[TerminalRenderer:data]';
export const IME_LOG_TAG = '[TerminalRenderer:ime]';
const LOG_TAG = '[TerminalRenderer]';

function randomName(): string {
  let name = '';
  while (name.length < 6) name += Math.floor(Math.random() * 36).toString(36);
  return `quorvex-term-${name}`;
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
  ) {}

  attach(terminal: Terminal): void {
    this.terminal = terminal;
    this.hardenInput(terminal);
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

  private readonly filterKey = (event: KeyboardEvent): boolean => {
    if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === 'k') {
      event.preventDefault();
      if (event.type === 'keydown') this.terminal?.clear();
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
