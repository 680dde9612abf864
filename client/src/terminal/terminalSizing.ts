// The size of one terminal view: fitting columns and rows to the element, the font size, the
// width modes, following the visual viewport (a touch keyboard opening or closing) and reporting
// each new size to the host. Fit mode picks the font size from the element's width (a phone);
// real mode keeps a steady font size, changed only by zoom, and gives the terminal as many
// columns and rows as the element holds at that size (a wider window, more columns).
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
  /** Real mode's font size: chosen once, changed only by zoom. */
  private realFontSize = INITIAL_FONT_SIZE;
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

  /**
   * The font size to open a terminal with: real mode's, or in fit mode the one that fits the
   * element now (it is drawn at that size from the start, rather than measured and drawn again).
   */
  openingFontSize(): number {
    if (this.mode === 'real') return this.realFontSize;
    return (this.hidden ? null : chooseFitFontSize(this.host.clientWidth)) ?? INITIAL_FONT_SIZE;
  }

  /** `terminal` was opened with `fontSize`. */
  attach(terminal: Terminal, fitter: FitAddon, fontSize: number): void {
    this.terminal = terminal;
    this.fitter = fitter;
    this.fontSize = fontSize;
    if (this.mode === 'real') this.setFontSize(this.realFontSize);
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
      this.safeFit();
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
    this.zoomTo(zoomedFontSize(this.fontSize, event.deltaY));
  };

  /** One zoom step in (1) or out (-1), as Control+wheel; 0 goes back to the mode's own size. */
  zoomBy(step: 1 | -1 | 0): void {
    if (!this.terminal) return;
    if (step === 0) {
      const size = this.mode === 'fit' ? chooseFitFontSize(this.host.clientWidth) : null;
      this.zoomTo(size ?? INITIAL_FONT_SIZE);
      return;
    }
    this.zoomTo(zoomedFontSize(this.fontSize, -step));
  }

  private zoomTo(size: number): void {
    this.setFontSize(size);
    if (this.mode === 'real') this.realFontSize = size;
    if (this.fitter && !this.hidden) {
      this.safeFit();
      this.report(this.mode, false);
    }
  }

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
    // The element takes the viewport's height at once: the terminal opens at the size it keeps,
    // rather than a moment later fitting again (after the first output is on screen).
    this.onViewportSettled();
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
      this.safeFit();
      this.terminal.scrollToBottom();
      this.report('real', true);
    }
  };

  /**
   * The width mode changed, the view was shown again, or the host spawned: fit and report. Only
   * `always` reports an unchanged size (the host's spawn size is a guess from the window).
   */
  applyWidthMode(always = false): void {
    if (!this.terminal || !this.fitter || this.hidden) return;
    if (this.mode === 'fit') this.fitFontSizeToHost();
    else if (this.fontSize !== this.realFontSize) this.setFontSize(this.realFontSize);
    this.safeFit();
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
