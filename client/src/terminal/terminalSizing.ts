// The size of one terminal view: fitting columns and rows to the element, the font size (fit
// mode's choice and Ctrl+wheel zoom), the width modes, following the visual viewport (a touch
// keyboard opening or closing) and reporting each new size to the host.
import type { FitAddon } from '@xterm/addon-fit';
import type { Terminal } from '@xterm/xterm';
import { useSessionStore } from '../link/sessionStore';
import { chooseFitFontSize, INITIAL_FONT_SIZE, zoomedFontSize } from './fontSize';
import type { ViewLifetime } from './viewLifetime';

export type WidthMode = 'fit' | 'real';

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

const LOG_TAG = '[TerminalRenderer]';

export interface SizingSettings {
  /** The width mode asked for now. */
  mode(): WidthMode;
  /** Hidden behind another screen: the element has no size to fit to. */
  hidden(): boolean;
  /** Receives every size report. */
  onResize(cols: number, rows: number, mode: WidthMode, comfortCols: number): void;
}

export class TerminalSizing {
  private terminal: Terminal | null = null;
  private fitter: FitAddon | null = null;
  private fontSize = INITIAL_FONT_SIZE;
  private resizeTimer: ReturnType<typeof setTimeout> | undefined;
  private viewportTimer: ReturnType<typeof setTimeout> | undefined;
  /** An element size change arrived while a viewport change was pending; the viewport fit owes it. */
  private sizeChangeDeferred = false;
  private lastReport = '';

  constructor(
    private readonly host: HTMLDivElement,
    private readonly life: ViewLifetime,
    private readonly settings: SizingSettings,
  ) {}

  private get mode(): WidthMode {
    return this.settings.mode();
  }

  private get hidden(): boolean {
    return this.settings.hidden();
  }

  attach(terminal: Terminal, fitter: FitAddon): void {
    this.terminal = terminal;
    this.fitter = fitter;
    this.fontSize = INITIAL_FONT_SIZE;
  }

  /** Fits to the element once it changed size, and zooms on Ctrl+wheel. */
  watch(): void {
    this.observeSize();
    this.life.listen(this.host, 'wheel', this.zoom as EventListener, { passive: false, capture: true });
  }

  /**
   * Reports the terminal's size. Automatic reports (element and viewport changes) that repeat the
   * last report are left out, so one change of the window gives one `resize`.
   */
  report(mode: WidthMode, automatic: boolean): void {
    const terminal = this.terminal;
    if (!terminal) return;
    const key = `${terminal.cols}x${terminal.rows}:${mode}`;
    if (automatic && key === this.lastReport) return;
    this.lastReport = key;
    this.settings.onResize(terminal.cols, terminal.rows, mode, COMFORT_COLS);
  }

  safeFit(): void {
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
    this.life.onDispose(() => observer.disconnect());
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

  followVisualViewport(): void {
    const viewport = window.visualViewport;
    if (!viewport) return;
    const onChange = () => {
      if (this.viewportTimer !== undefined) clearTimeout(this.viewportTimer);
      this.viewportTimer = setTimeout(this.onViewportSettled, VIEWPORT_DEBOUNCE_MS);
    };
    viewport.addEventListener('resize', onChange);
    viewport.addEventListener('scroll', onChange);
    this.life.onDispose(() => {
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
  reportAfterEachSpawn(): void {
    const unsubscribe = useSessionStore.subscribe((state, previous) => {
      if (state.spawnSent && !previous.spawnSent) this.applyWidthMode(true);
    });
    this.life.onDispose(unsubscribe);
  }

  dispose(): void {
    if (this.resizeTimer !== undefined) clearTimeout(this.resizeTimer);
    if (this.viewportTimer !== undefined) clearTimeout(this.viewportTimer);
    this.terminal = null;
    this.fitter = null;
  }
}
