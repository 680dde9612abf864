// The terminal view: hosts one terminal component, writes the host's output into it, turns
// keyboard, touch-keyboard and IME input into input strings for the host, sizes its font and
// reports columns, rows and the width mode whenever its size changes.
import type { FitAddon } from '@xterm/addon-fit';
import type { IDisposable, Terminal } from '@xterm/xterm';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { t } from '../link/catalog';
import { openExternal } from '../link/desktopBridge';
import { onSessionSwitch, useSessionStore } from '../link/sessionStore';
import { theme } from '../theme/tokens';
import { Pressable, StyleSheet, Text, View } from '../ui';
import type { StyleProp } from '../ui/style';
import { adoptStyleElements, injectStyleSheet, watchStyleElements } from '../ui/styleElements';
import { loadTerminalModules, loadUnicode11Addon, loadWebglAddon, loadWebLinksAddon } from './chunks';
import { hexDump } from './debugState';
import { CURSOR_OFF_ATTRIBUTE, CursorBlink } from './cursorBlink';
import { chooseFitFontSize, INITIAL_FONT_SIZE, zoomedFontSize } from './fontSize';
import { PendingOutput } from './pendingOutput';
import { keepRowSpacingAfterResize } from './domSpacing';
import { limitSequenceCounts } from './sequenceLimits';
import { TERMINAL_BASE_CSS, TERMINAL_BASE_STYLE_ID } from './terminalCss';
import { needsUnicode11 } from './unicodeWidths';
import { hasHardwareWebgl } from './webglSupport';

export type WidthMode = 'fit' | 'real';

export interface TerminalRendererProps {
  /** Receives every piece of input for the host (the session store's sendInput). */
  onInput?: (data: string) => void;
  /** Receives every size report (the session store's sendResize). */
  onResize?: (cols: number, rows: number, mode: WidthMode, comfortCols: number) => void;
  style?: StyleProp;
  /** Default "fit". */
  widthMode?: WidthMode;
  /**
   * The session whose output this view shows (a cockpit panel). Without it the view is the main
   * terminal: it shows the current session and is the one the copy action works on.
   */
  sessionId?: string;
  /**
   * False while the view is kept alive behind another screen: it keeps its lines but neither
   * fits nor reports a size; when it is shown again it reports its size once. Default true.
   */
  active?: boolean;
}

/** Every size report carries this comfortable width for the host. */
export const COMFORT_COLS = 120;
/** Debounce of host element size changes. */
const RESIZE_DEBOUNCE_MS = 100;
/** Debounce of visual viewport changes (a touch keyboard opening or closing). */
const VIEWPORT_DEBOUNCE_MS = 300;
/** Height kept free below the terminal when following the visual viewport. */
const VIEWPORT_RESERVED_HEIGHT = 80;
/** Below this available height the visual viewport is ignored. */
const VIEWPORT_MIN_HEIGHT = 100;
const FOCUS_AFTER_OPEN_MS = 50;
const FOCUS_AFTER_CLICK_MS = 10;
/**
 * The Unicode 11 widths, the link finder and the WebGL renderer (where the GPU makes it faster)
 * are taken on this long after the terminal opens, off the path to the first prompt (output that
 * needs the widths fetches them at once).
 */
const EXTRAS_AFTER_OPEN_MS = 1500;

export const DATA_LOG_TAG = '[TerminalRenderer:data]';
export const IME_LOG_TAG = '[TerminalRenderer:ime]';
const LOG_TAG = '[TerminalRenderer]';

// Page-wide state: the base style sheet goes in once, and the renderer that opened last is the
// one copyTerminalSelection works on.
let styleInjected = false;
let activeTerminal: Terminal | null = null;
let activeFitter: FitAddon | null = null;

/**
 * Copies the whole terminal buffer (scrollback and screen) to the system clipboard. Returns false
 * when no terminal is open or copying fails; the clipboard write itself is not awaited.
 */
export function copyTerminalSelection(): boolean {
  const terminal = activeTerminal;
  if (!terminal) return false;
  try {
    terminal.selectAll();
    const text = terminal.getSelection();
    terminal.clearSelection();
    if (text) writeClipboard(text);
    return true;
  } catch (error) {
    console.warn(LOG_TAG, 'copy failed:', error);
    return false;
  }
}

function writeClipboard(text: string): void {
  if (navigator.clipboard?.writeText) {
    navigator.clipboard.writeText(text).catch((error: unknown) => console.warn(LOG_TAG, 'clipboard write failed:', error));
    return;
  }
  // Pages served over plain HTTP (a phone on the local network) have no clipboard interface.
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.left = '-9999px';
  document.body.appendChild(area);
  area.select();
  const copied = document.execCommand('copy');
  area.remove();
  if (!copied) throw new Error('copy command refused');
}

function randomName(): string {
  let name = '';
  while (name.length < 6) name += Math.floor(Math.random() * 36).toString(36);
  return `quorvex-term-${name}`;
}

/** Links in the output open in the system browser on a click with Ctrl or Cmd held. */
function openLink(event: MouseEvent, uri: string): void {
  if (!(event.ctrlKey || event.metaKey)) return;
  let url: URL;
  try {
    url = new URL(uri);
  } catch {
    return;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
  event.preventDefault();
  void openExternal(url.href);
}

interface Latest {
  props: TerminalRendererProps;
  setLoadFailed: (failed: boolean) => void;
}

/** Everything one mounted renderer owns; created on mount, disposed on unmount. */
class TerminalView {
  terminal: Terminal | null = null;
  fitter: FitAddon | null = null;
  private readonly pending = new PendingOutput();
  /** Output waiting for the Unicode 11 widths (see unicodeWidths.ts), in arrival order. */
  private readonly held = new PendingOutput();
  private widths: 'builtin' | 'loading' | 'settled' = 'builtin';
  /** The default renderer's cursor blink (the WebGL renderer blinks its own cursor). */
  private readonly cursorBlink = new CursorBlink((visible) => this.host.toggleAttribute(CURSOR_OFF_ATTRIBUTE, !visible));
  private fontSize = INITIAL_FONT_SIZE;
  private disposed = false;
  private loading = false;
  private resizeTimer: ReturnType<typeof setTimeout> | undefined;
  private viewportTimer: ReturnType<typeof setTimeout> | undefined;
  /** An element size change arrived while a viewport change was pending; the viewport fit owes it. */
  private sizeChangeDeferred = false;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private readonly cleanups: Array<() => void> = [];
  private lastReport = '';
  private imeHandled = false;
  /** Set once the hidden input's own events send typed text (see filterKey). */
  private inputHardened = false;
  private webglActive = false;

  constructor(
    private readonly host: HTMLDivElement,
    private readonly latest: { current: Latest },
  ) {}

  private get mode(): WidthMode {
    return this.latest.current.props.widthMode ?? 'fit';
  }

  private get sessionId(): string | undefined {
    return this.latest.current.props.sessionId;
  }

  /** Hidden behind another screen: the element has no size to fit to. */
  private get hidden(): boolean {
    return this.latest.current.props.active === false || this.host.clientWidth === 0 || this.host.clientHeight === 0;
  }

  start(): void {
    const store = useSessionStore.getState();
    const sessionId = this.sessionId;
    if (sessionId !== undefined) {
      this.cleanups.push(store.watchSession(sessionId, this.handleOutput));
    } else {
      store.setRawOutputHandler(this.handleOutput);
      this.cleanups.push(() => {
        if (useSessionStore.getState().rawOutputHandler === this.handleOutput) {
          useSessionStore.getState().setRawOutputHandler(null);
        }
      });
      // Another session's recent output follows a switch: it replaces what the screen showed.
      this.cleanups.push(onSessionSwitch(() => this.terminal?.reset()));
    }
    if (!styleInjected || !document.getElementById(TERMINAL_BASE_STYLE_ID)) {
      injectStyleSheet(TERMINAL_BASE_STYLE_ID, TERMINAL_BASE_CSS);
      styleInjected = true;
    }
    this.followVisualViewport();
    if (sessionId === undefined) this.reportAfterEachSpawn();
    void this.load();
  }

  /** Loads the chunks and opens the terminal; a failure shows the error state with a retry. */
  async load(): Promise<void> {
    if (this.loading || this.terminal || this.disposed) return;
    this.loading = true;
    this.latest.current.setLoadFailed(false);
    try {
      const modules = await loadTerminalModules();
      if (this.disposed || !this.host.isConnected) return;
      this.open(modules);
    } catch (error) {
      console.error(LOG_TAG, 'loading the terminal failed:', error);
      if (!this.disposed) this.latest.current.setLoadFailed(true);
    } finally {
      this.loading = false;
    }
  }

  private open(modules: Awaited<ReturnType<typeof loadTerminalModules>>): void {
    const terminal = new modules.Terminal({
      fontFamily: theme.fonts.mono,
      fontSize: INITIAL_FONT_SIZE,
      cursorBlink: true,
      convertEol: false,
      scrollback: 5000,
      allowProposedApi: true,
      theme: {
        background: theme.legacy.bgCanvas,
        foreground: theme.legacy.textBright,
        cursor: theme.legacy.textBright,
      },
      linkHandler: { activate: openLink },
    });
    this.track(limitSequenceCounts(terminal));
    this.track(keepRowSpacingAfterResize(terminal, () => !this.webglActive));
    const fitter = new modules.FitAddon();
    terminal.loadAddon(fitter);
    terminal.open(this.host);
    this.terminal = terminal;
    this.fitter = fitter;
    this.fontSize = INITIAL_FONT_SIZE;
    this.keepLibraryStyles(terminal);
    this.later(() => {
      // Asking for a WebGL context to learn the renderer takes ~12 ms of the page's thread: not
      // before the first output is on screen.
      this.useWebglWhereFast(terminal);
      this.loadWidths();
      void loadWebLinksAddon()
        .then((WebLinksAddon) => {
          if (this.terminal !== terminal) return;
          terminal.loadAddon(new WebLinksAddon(openLink));
          // Links are found from here on (the add-on loads after the terminal opened).
          this.host.dataset.links = 'ready';
        })
        .catch((error: unknown) => console.warn(LOG_TAG, 'links unavailable:', error));
    }, EXTRAS_AFTER_OPEN_MS);

    if (this.pending.length > 0) {
      const dropped = this.pending.hasDropped;
      const chunks = this.pending.drain();
      if (dropped) this.handleOutput(`\x1b[33m${t('terminal.output_dropped')}\x1b[0m\r\n`);
      for (const chunk of chunks) this.handleOutput(chunk);
      terminal.write('', () => terminal.scrollToBottom());
      this.safeFit();
      this.later(() => terminal.focus(), FOCUS_AFTER_OPEN_MS);
    }

    this.hardenInput(terminal);
    // A view that opens hidden (behind another screen) has no size yet: it reports once shown.
    if (!this.hidden) {
      this.safeFit();
      this.report(this.mode, false);
    }
    this.later(() => terminal.focus(), FOCUS_AFTER_OPEN_MS);
    this.listen(this.host, 'click', () => this.later(() => terminal.focus(), FOCUS_AFTER_CLICK_MS));

    this.track(
      terminal.onData((data) => {
        // The component finishes an interrupted composition by sending what is left of it in the
        // hidden input, which is nothing once the composition's end has sent it.
        if (data === '') return;
        console.info(DATA_LOG_TAG, `hex=${hexDump(data)} len=${data.length}`);
        this.latest.current.props.onInput?.(data);
      }),
    );
    terminal.attachCustomKeyEventHandler(this.filterKey);
    this.observeSize();
    this.listen(this.host, 'wheel', this.zoom as EventListener, { passive: false, capture: true });
    if (terminal.textarea) this.listen(terminal.textarea, 'focus', () => terminal.scrollToBottom());
    this.blinkWhileFocused(terminal);

    if (this.sessionId === undefined) {
      activeTerminal = terminal;
      activeFitter = fitter;
    }
  }

  // ---- Output --------------------------------------------------------------------------------

  readonly handleOutput = (data: string): void => {
    if (this.disposed) return;
    const terminal = this.terminal;
    if (!terminal) {
      if (this.pending.push(data)) console.warn(LOG_TAG, 'output queued while loading passed its bound; oldest dropped');
      return;
    }
    if (this.widths !== 'settled' && (this.held.length > 0 || needsUnicode11(data))) {
      if (this.held.push(data)) console.warn(LOG_TAG, 'output waiting for the character widths passed its bound; oldest dropped');
      this.loadWidths();
      return;
    }
    this.write(terminal, data);
  };

  private write(terminal: Terminal, data: string): void {
    const buffer = terminal.buffer.active;
    // A user reading scrollback stays where they are; at the bottom the view follows the output.
    if (buffer.viewportY === buffer.baseY) terminal.write(data, this.scrollToBottom);
    else terminal.write(data);
  }

  /**
   * Fetches the Unicode 11 widths once, then writes what waited for them. When the fetch fails
   * the output still goes out, measured by the built-in widths: nothing is lost.
   */
  private loadWidths(): void {
    const terminal = this.terminal;
    if (!terminal || this.widths !== 'builtin') return;
    this.widths = 'loading';
    loadUnicode11Addon()
      .then((Unicode11Addon) => {
        if (this.terminal !== terminal || this.disposed) return;
        terminal.loadAddon(new Unicode11Addon());
        terminal.unicode.activeVersion = '11';
      })
      .catch((error: unknown) => console.warn(LOG_TAG, 'Unicode 11 widths unavailable, the built-in ones stay:', error))
      .finally(() => {
        if (this.terminal !== terminal || this.disposed) return;
        this.widths = 'settled';
        const dropped = this.held.hasDropped;
        const chunks = this.held.drain();
        if (dropped) this.write(terminal, `\x1b[33m${t('terminal.output_dropped')}\x1b[0m\r\n`);
        for (const chunk of chunks) this.write(terminal, chunk);
      });
  }

  private readonly scrollToBottom = (): void => {
    const terminal = this.terminal;
    if (!terminal) return;
    // The component redraws every row on each scroll request, even one that moves nothing: only
    // a view the output left above the bottom asks, so an echo redraws its own row alone.
    const buffer = terminal.buffer.active;
    if (buffer.viewportY !== buffer.baseY) terminal.scrollToBottom();
  };

  // ---- Input ---------------------------------------------------------------------------------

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

    const send = (data: string) => this.latest.current.props.onInput?.(data);
    const clearSoon = () => this.later(() => (input.value = ''), 0);
    this.listen(input, 'compositionstart', () => {
      console.info(IME_LOG_TAG, 'compositionstart');
      this.imeHandled = false;
    });
    this.inputHardened = true;
    this.listen(input, 'beforeinput', ((event: InputEvent) => {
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
    this.listen(input, 'compositionupdate', ((event: CompositionEvent) => {
      console.info(IME_LOG_TAG, `compositionupdate data="${event.data}" hex=${hexDump(event.data ?? '')}`);
    }) as EventListener);
    this.listen(input, 'compositionend', ((event: CompositionEvent) => {
      const data = event.data ?? '';
      console.info(IME_LOG_TAG, `compositionend data="${data}" hex=${hexDump(data)} imeHandled=${this.imeHandled}`);
      if (data && !this.imeHandled) send(data);
      // Emptying the field also keeps the component from sending the composition a second time.
      input.value = '';
      this.imeHandled = false;
    }) as EventListener);
  }

  // ---- Size ----------------------------------------------------------------------------------

  /**
   * Reports the terminal's size. Automatic reports (element and viewport changes) that repeat the
   * last report are left out, so one change of the window gives one `resize`.
   */
  private report(mode: WidthMode, automatic: boolean): void {
    const terminal = this.terminal;
    if (!terminal) return;
    const key = `${terminal.cols}x${terminal.rows}:${mode}`;
    if (automatic && key === this.lastReport) return;
    this.lastReport = key;
    this.latest.current.props.onResize?.(terminal.cols, terminal.rows, mode, COMFORT_COLS);
  }

  private safeFit(): void {
    try {
      this.fitter?.fit();
    } catch (error) {
      console.warn(LOG_TAG, 'fit failed:', error);
    }
  }

  private setFontSize(size: number): void {
    this.fontSize = size;
    if (this.terminal) this.terminal.options.fontSize = size;
  }

  private observeSize(): void {
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (this.resizeTimer !== undefined) clearTimeout(this.resizeTimer);
      this.resizeTimer = setTimeout(this.onSizeSettled, RESIZE_DEBOUNCE_MS);
    });
    observer.observe(this.host);
    this.cleanups.push(() => observer.disconnect());
  }

  private readonly onSizeSettled = (): void => {
    this.resizeTimer = undefined;
    if (!this.terminal || !this.fitter || this.hidden) return;
    // A viewport change is pending: it sets the height and fits once it settles, picking the font
    // size for this change too (setting the height need not resize the element again).
    if (this.viewportTimer !== undefined) {
      this.sizeChangeDeferred = true;
      return;
    }
    if (this.mode === 'real') {
      this.fitRowsOnly();
      this.report('real', true);
      return;
    }
    this.fitFontSizeToHost();
    this.safeFit();
    this.report('fit', true);
  };

  private fitFontSizeToHost(): void {
    const size = chooseFitFontSize(this.host.clientWidth);
    if (size !== null && size !== this.fontSize) this.setFontSize(size);
  }

  private readonly zoom = (event: WheelEvent): void => {
    if (!(event.ctrlKey || event.metaKey)) return;
    event.preventDefault();
    event.stopPropagation();
    this.setFontSize(zoomedFontSize(this.fontSize, event.deltaY));
    if (this.mode === 'fit' && this.fitter) {
      this.safeFit();
      this.report('fit', false);
    }
  };

  private followVisualViewport(): void {
    const viewport = window.visualViewport;
    if (!viewport) return;
    const onChange = () => {
      if (this.viewportTimer !== undefined) clearTimeout(this.viewportTimer);
      this.viewportTimer = setTimeout(this.onViewportSettled, VIEWPORT_DEBOUNCE_MS);
    };
    viewport.addEventListener('resize', onChange);
    viewport.addEventListener('scroll', onChange);
    this.cleanups.push(() => {
      viewport.removeEventListener('resize', onChange);
      viewport.removeEventListener('scroll', onChange);
    });
    onChange();
  }

  private readonly onViewportSettled = (): void => {
    this.viewportTimer = undefined;
    const sizeChanged = this.sizeChangeDeferred;
    this.sizeChangeDeferred = false;
    const viewport = window.visualViewport;
    const available = viewport ? viewport.height - VIEWPORT_RESERVED_HEIGHT : 0;
    if (available > VIEWPORT_MIN_HEIGHT) this.host.style.height = `${available}px`;
    else if (!sizeChanged) return;
    if (this.hidden) return;
    if (this.mode === 'fit' && this.terminal && this.fitter) {
      if (sizeChanged) this.fitFontSizeToHost();
      this.safeFit();
      this.report('fit', true);
    } else if (this.terminal) {
      this.fitRowsOnly();
      this.terminal.scrollToBottom();
      this.report('real', true);
    }
  };

  /**
   * Real mode keeps the columns of the last fit (the host element scrolls sideways) but not its
   * rows: a window that got shorter must not leave the last rows, the prompt's among them, below
   * its edge.
   */
  private fitRowsOnly(): void {
    const terminal = this.terminal;
    if (!terminal || !this.fitter) return;
    try {
      const proposed = this.fitter.proposeDimensions();
      if (proposed && proposed.rows > 0 && proposed.rows !== terminal.rows) terminal.resize(terminal.cols, proposed.rows);
    } catch (error) {
      console.warn(LOG_TAG, 'fit failed:', error);
    }
  }

  /**
   * The width mode changed, the view was shown again, or the host spawned: fit and report. Only
   * `always` reports an unchanged size (the host's spawn size is a guess from the window).
   */
  /** Gives the terminal the keyboard (the view is shown by the time effects run). */
  focus(): void {
    this.terminal?.focus();
  }

  applyWidthMode(always = false): void {
    if (!this.terminal || !this.fitter || this.hidden) return;
    if (this.mode === 'fit') this.safeFit();
    else this.fitRowsOnly();
    this.report(this.mode, !always);
  }

  /**
   * The host spawns a terminal at a size guessed from the window; once the spawn has gone out,
   * tell it the size we really show (also after every reconnection that spawns again).
   */
  private reportAfterEachSpawn(): void {
    const unsubscribe = useSessionStore.subscribe((state, previous) => {
      if (state.spawnSent && !previous.spawnSent) this.applyWidthMode(true);
    });
    this.cleanups.push(unsubscribe);
  }

  // ---- Renderer choice and library styles -----------------------------------------------------

  /** The cursor blinks while the terminal has the keyboard and holds still while it is drawn. */
  private blinkWhileFocused(terminal: Terminal): void {
    const input = terminal.textarea;
    if (!input) return;
    this.listen(input, 'focus', () => {
      if (!this.webglActive) this.cursorBlink.start();
    });
    this.listen(input, 'blur', () => this.cursorBlink.stop());
    this.track(terminal.onRender(() => this.cursorBlink.restart()));
    this.cleanups.push(() => this.cursorBlink.stop());
    if (document.activeElement === input) this.cursorBlink.start();
  }

  /** The component adds style elements of its own; give them the page's style nonce. */
  private keepLibraryStyles(terminal: Terminal): void {
    const root = terminal.element;
    if (!root) return;
    adoptStyleElements(root);
    const screen = root.querySelector('.xterm-screen');
    if (screen) this.cleanups.push(watchStyleElements([screen]));
  }

  private useWebglWhereFast(terminal: Terminal): void {
    if (!hasHardwareWebgl()) return;
    loadWebglAddon()
      .then((WebglAddon) => {
        if (this.terminal !== terminal) return;
        const webgl = new WebglAddon();
        // Back to the default renderer when the GPU drops the context.
        webgl.onContextLoss(() => {
          webgl.dispose();
          this.webglActive = false;
          if (terminal.textarea && document.activeElement === terminal.textarea) this.cursorBlink.start();
        });
        terminal.loadAddon(webgl);
        this.webglActive = true;
        this.cursorBlink.stop();
      })
      .catch((error: unknown) => console.warn(LOG_TAG, 'WebGL renderer unavailable:', error));
  }

  // ---- Bookkeeping ---------------------------------------------------------------------------

  private later(run: () => void, delayMs: number): void {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      if (!this.disposed) run();
    }, delayMs);
    this.timers.add(timer);
  }

  private listen(target: EventTarget, type: string, listener: EventListener, options?: AddEventListenerOptions): void {
    target.addEventListener(type, listener, options);
    this.cleanups.push(() => target.removeEventListener(type, listener, options));
  }

  private track(disposable: IDisposable): void {
    this.cleanups.push(() => disposable.dispose());
  }

  dispose(): void {
    this.disposed = true;
    if (this.resizeTimer !== undefined) clearTimeout(this.resizeTimer);
    if (this.viewportTimer !== undefined) clearTimeout(this.viewportTimer);
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    this.pending.drain();
    if (activeTerminal === this.terminal) {
      activeTerminal = null;
      activeFitter = null;
    }
    this.terminal?.dispose();
    this.terminal = null;
    this.fitter = null;
  }
}

/** The terminal and fit add-on of the renderer that opened last (null when none is open). */
export function getActiveTerminal(): { terminal: Terminal; fitter: FitAddon } | null {
  return activeTerminal && activeFitter ? { terminal: activeTerminal, fitter: activeFitter } : null;
}

export function TerminalRenderer(props: TerminalRendererProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<TerminalView | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const latest = useRef<Latest>({ props, setLoadFailed });
  latest.current = { props, setLoadFailed };
  const mode = props.widthMode ?? 'fit';
  const active = props.active !== false;

  useLayoutEffect(() => {
    if (!host.current || view.current) return;
    const created = new TerminalView(host.current, latest);
    view.current = created;
    created.start();
    return () => {
      created.dispose();
      view.current = null;
    };
  }, []);

  // Only a real change reports: the callbacks may be new on every render of the parent, and a
  // render per output frame must not become a `resize` per output frame.
  const firstRender = useRef(true);
  const wasActive = useRef(active);
  useEffect(() => {
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    // Shown again after another screen: the session may have been resized from elsewhere (a
    // cockpit panel), so the size goes out even when it is unchanged.
    view.current?.applyWidthMode(active);
    // Back from another screen, typing goes to the shell again (focus was left on the button
    // that opened that screen, where Enter would open it again).
    if (active && !wasActive.current) view.current?.focus();
    wasActive.current = active;
  }, [mode, active]);

  return (
    <View style={[styles.outer, props.style]}>
      <div
        ref={host}
        class="terminal-container"
        data-testid="terminal-host"
        style={{
          width: '100%',
          flex: '1',
          minHeight: '0',
          maxHeight: '100%',
          pointerEvents: 'auto',
          touchAction: mode === 'fit' ? 'pan-y' : 'auto',
          overflowX: mode === 'real' ? 'auto' : 'hidden',
        }}
      />
      {loadFailed ? (
        <View style={styles.failure} accessibilityRole="alert">
          <Text style={styles.failureText}>{t('terminal.load_error')}</Text>
          <Pressable
            style={({ pressed }) => [styles.retry, pressed && styles.retryPressed]}
            onPress={() => void view.current?.load()}
          >
            <Text style={styles.retryText}>{t('terminal.retry')}</Text>
          </Pressable>
        </View>
      ) : null}
    </View>
  );
}

const styles = StyleSheet.create({
  outer: { flex: 1, backgroundColor: theme.legacy.bgCanvas, borderRadius: 8, overflow: 'hidden' },
  failure: {
    position: 'absolute',
    top: 0,
    left: 0,
    right: 0,
    bottom: 0,
    alignItems: 'center',
    justifyContent: 'center',
    gap: 16,
    padding: 24,
  },
  failureText: { color: theme.legacy.red, fontFamily: theme.fonts.mono, fontSize: 14, textAlign: 'center' },
  retry: {
    backgroundColor: theme.legacy.surfaceRaised,
    borderWidth: 1,
    borderColor: theme.legacy.border,
    borderRadius: 6,
    paddingVertical: 10,
    paddingHorizontal: 20,
  },
  retryPressed: { opacity: 0.7 },
  retryText: { color: theme.colors.neon, fontFamily: theme.fonts.mono, fontSize: 13, fontWeight: theme.fontWeights.semiBold },
});
