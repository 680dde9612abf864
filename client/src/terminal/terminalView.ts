// One mounted terminal view: loads the component, opens it in the host element and wires the
// parts that each own one concern (output, input, size, links, copying) around it. It also
// chooses the renderer and keeps the component's own styles under the page's style policy.
import type { FitAddon } from '@xterm/addon-fit';
import type { Terminal } from '@xterm/xterm';
import type { RawOutputHandler } from '../link/sessionStore';
import { theme } from '../theme/tokens';
import { adoptStyleElements, injectStyleSheet, watchStyleElements } from '../ui/styleElements';
import { loadedTerminalModules, loadTerminalModules, loadWebglAddon, terminalOpeningHeld } from './chunks';
import { CURSOR_OFF_ATTRIBUTE, CursorBlink } from './cursorBlink';
import { keepRowSpacingAfterResize } from './domSpacing';
import { skipEmptySelectionRedraws } from './selectionRedraw';
import { openingGeometry } from './openingSize';
import { limitSequenceCounts } from './sequenceLimits';
import { releaseActiveTerminal, setActiveTerminal } from './terminalCopy';
import { TerminalInput } from './terminalInput';
import { hyperlinkOpener, loadLinkFinder } from './terminalLinks';
import { TerminalOutput } from './terminalOutput';
import { TerminalSizing, type WidthMode } from './terminalSizing';
import { TERMINAL_BASE_CSS, TERMINAL_BASE_STYLE_ID } from './terminalCss';
import { ViewLifetime } from './viewLifetime';
import { hasHardwareWebgl } from './webglSupport';
import type { StyleProp } from '../ui/style';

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

export interface Latest {
  props: TerminalRendererProps;
  setLoadFailed: (failed: boolean) => void;
}

const FOCUS_AFTER_OPEN_MS = 50;
const FOCUS_AFTER_CLICK_MS = 10;
/**
 * The Unicode 11 widths, the link finder and the WebGL renderer (where the GPU makes it faster)
 * are taken on this long after the terminal opens, off the path to the first prompt (output that
 * needs the widths fetches them at once).
 */
const EXTRAS_AFTER_OPEN_MS = 1500;

const LOG_TAG = '[TerminalRenderer]';

// The base style sheet goes in once per page.
let styleInjected = false;

/** Everything one mounted renderer owns; created on mount, disposed on unmount. */
export class TerminalView {
  terminal: Terminal | null = null;
  fitter: FitAddon | null = null;
  private readonly life = new ViewLifetime();
  private readonly output = new TerminalOutput(this.life);
  private readonly input = new TerminalInput(this.life, (data) => this.latest.current.props.onInput?.(data), {
    zoom: (step) => this.sizing.zoomBy(step),
  });
  private readonly sizing: TerminalSizing;
  /** The default renderer's cursor blink (the WebGL renderer blinks its own cursor). */
  private readonly cursorBlink = new CursorBlink((visible) => this.host.toggleAttribute(CURSOR_OFF_ATTRIBUTE, !visible));
  private loading = false;
  private webglActive = false;

  constructor(
    private readonly host: HTMLDivElement,
    private readonly latest: { current: Latest },
  ) {
    this.sizing = new TerminalSizing(host, this.life, {
      mode: () => this.mode,
      hidden: () => this.hidden,
      onResize: (cols, rows, mode, comfortCols) => this.latest.current.props.onResize?.(cols, rows, mode, comfortCols),
    });
  }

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

  /** Output the view was given (the session store calls this one). */
  get handleOutput(): RawOutputHandler {
    return this.output.handleOutput;
  }

  start(): void {
    const sessionId = this.sessionId;
    this.output.connect(sessionId);
    if (!styleInjected || !document.getElementById(TERMINAL_BASE_STYLE_ID)) {
      injectStyleSheet(TERMINAL_BASE_STYLE_ID, TERMINAL_BASE_CSS);
      styleInjected = true;
    }
    this.sizing.followVisualViewport();
    if (sessionId === undefined) {
      this.sizing.reportAfterEachSpawn();
      // From now on, before the component has even loaded, typing on the page is the shell's.
      this.input.catchStrayKeys(this.host, () => this.latest.current.props.active !== false);
    }
    void this.load();
  }

  /** Loads the chunks and opens the terminal; a failure shows the error state with a retry. */
  async load(): Promise<void> {
    if (this.loading || this.terminal || this.life.disposed) return;
    this.loading = true;
    this.latest.current.setLoadFailed(false);
    try {
      // Loaded already (fetched beside the main script): it opens in this very drawing, unless
      // its opening is held back.
      const modules = loadedTerminalModules() ?? (await loadTerminalModules());
      const held = terminalOpeningHeld();
      if (held) await held;
      if (this.life.disposed || !this.host.isConnected) return;
      this.open(modules);
    } catch (error) {
      console.error(LOG_TAG, 'loading the terminal failed:', error);
      if (!this.life.disposed) this.latest.current.setLoadFailed(true);
    } finally {
      this.loading = false;
    }
  }

  private open(modules: Awaited<ReturnType<typeof loadTerminalModules>>): void {
    const fontSize = this.sizing.openingFontSize();
    // At the size the fit below will choose: it then has nothing to resize.
    const geometry = this.hidden ? null : openingGeometry(this.host, theme.fonts.mono, fontSize);
    const terminal = new modules.Terminal({
      ...geometry,
      fontFamily: theme.fonts.mono,
      fontSize,
      cursorBlink: true,
      convertEol: false,
      scrollback: 5000,
      allowProposedApi: true,
      theme: {
        background: theme.legacy.bgCanvas,
        foreground: theme.legacy.textBright,
        cursor: theme.legacy.textBright,
      },
      linkHandler: { activate: hyperlinkOpener(() => this.terminal) },
    });
    this.life.track(limitSequenceCounts(terminal));
    this.life.track(keepRowSpacingAfterResize(terminal, () => !this.webglActive));
    const fitter = new modules.FitAddon();
    terminal.loadAddon(fitter);
    terminal.open(this.host);
    // The renderer exists once the component is open.
    this.life.track(skipEmptySelectionRedraws(terminal));
    this.terminal = terminal;
    this.fitter = fitter;
    this.sizing.attach(terminal, fitter, fontSize);
    this.keepLibraryStyles(terminal);
    this.life.later(() => {
      // Asking for a WebGL context to learn the renderer takes ~12 ms of the page's thread: not
      // before the first output is on screen.
      this.useWebglWhereFast(terminal);
      this.output.loadWidths();
      loadLinkFinder(terminal, this.host, () => this.terminal === terminal);
    }, EXTRAS_AFTER_OPEN_MS);

    if (this.output.attach(terminal)) {
      this.sizing.safeFit();
      this.life.later(() => terminal.focus(), FOCUS_AFTER_OPEN_MS);
    }

    this.input.attach(terminal, this.host);
    // A view that opens hidden (behind another screen) has no size yet: it reports once shown.
    if (!this.hidden) {
      this.sizing.safeFit();
      this.sizing.report(this.mode, false);
    }
    this.life.later(() => terminal.focus(), FOCUS_AFTER_OPEN_MS);
    this.life.listen(this.host, 'click', () => this.life.later(() => terminal.focus(), FOCUS_AFTER_CLICK_MS));

    this.input.forwardKeys(terminal);
    this.sizing.watch();
    if (terminal.textarea) this.life.listen(terminal.textarea, 'focus', () => terminal.scrollToBottom());
    this.blinkWhileFocused(terminal);

    if (this.sessionId === undefined) setActiveTerminal(terminal, fitter);
  }

  /** Gives the terminal the keyboard (the view is shown by the time effects run). */
  focus(): void {
    this.terminal?.focus();
  }

  /** See TerminalSizing.applyWidthMode. */
  applyWidthMode(always = false): void {
    this.sizing.applyWidthMode(always);
  }

  // ---- Renderer choice and library styles -----------------------------------------------------

  /** The cursor blinks while the terminal has the keyboard and holds still while it is drawn. */
  private blinkWhileFocused(terminal: Terminal): void {
    const input = terminal.textarea;
    if (!input) return;
    this.life.listen(input, 'focus', () => {
      if (!this.webglActive) this.cursorBlink.start();
    });
    this.life.listen(input, 'blur', () => this.cursorBlink.stop());
    this.life.track(terminal.onRender(() => this.cursorBlink.restart()));
    this.life.onDispose(() => this.cursorBlink.stop());
    if (document.activeElement === input) this.cursorBlink.start();
  }

  /** The component adds style elements of its own; give them the page's style nonce. */
  private keepLibraryStyles(terminal: Terminal): void {
    const root = terminal.element;
    if (!root) return;
    adoptStyleElements(root);
    const screen = root.querySelector('.xterm-screen');
    if (screen) this.life.onDispose(watchStyleElements([screen]));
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

  dispose(): void {
    this.sizing.dispose();
    this.life.dispose();
    this.output.dispose();
    this.input.dispose();
    releaseActiveTerminal(this.terminal);
    this.terminal?.dispose();
    this.terminal = null;
    this.fitter = null;
  }
}
