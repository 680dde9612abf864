// The terminal view: connection banner, header (with the QR button), the menu, the terminal, the
// key bar, and the dialogs opened from the menu. It stays mounted while another
// screen is in front (hidden, `active` false), so the terminal keeps its lines.
import { lazy, memo, Suspense } from '../ui/kit';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useCockpitStore } from '../console/cockpitStore';
import { t } from '../link/catalog';
import type { ConnectionState } from '../link/protocol';
import { useSessionStore } from '../link/sessionStore';
import { DebugOverlay } from '../terminal/DebugOverlay';
import { barShownHere } from '../terminal/keySequences';
import { SessionNotice } from '../terminal/SessionNotice';
import { copyTerminalSelection, TerminalRenderer } from '../terminal/TerminalRenderer';
import { BrandGlyph, coverAtmosphereFrom, SvgIcon, theme } from '../theme';
import { Pressable, StyleSheet, Text, toCss, View } from '../ui';
import { COPY_TOAST_MS, MODEL_TOAST_MS, type ConnectionBanner as Banner, type WidthMode } from './appShell';
import { ConnectionBanner } from './ConnectionBanner';
import { Toast } from './Toast';
import { ICONS } from './icons';
import type { ScreenId } from './useScreenState';

const { colors, legacy, fonts, fontWeights } = theme;

export interface TerminalScreenProps {
  /** False while another screen is in front: the view is hidden but keeps its terminal. */
  active: boolean;
  banner: Banner | null;
  onRetryNow: () => void;
  onTakeBack: () => void;
  title: string;
  widthMode: WidthMode;
  onToggleWidthMode: () => void;
  onOpenScreen: (screen: ScreenId) => void;
  onShowShareCard: (card: unknown) => void;
  onDisconnect: () => void;
}

function statusDotColor(state: ConnectionState, stalled: boolean): string {
  if (stalled) return legacy.red;
  if (state === 'connected') return colors.neon;
  if (state === 'connecting' || state === 'reconnecting') return legacy.orange;
  return legacy.muted;
}

// The store's send operations are fixed functions: the renderer and the key bar get the same
// ones on every render.
const sendInput = (data: string) => useSessionStore.getState().sendInput(data);
const sendResize = (cols: number, rows: number, mode: string, comfortCols: number) =>
  useSessionStore.getState().sendResize(cols, rows, mode, comfortCols);

function toggleCockpit(): void {
  const cockpit = useCockpitStore.getState();
  cockpit.setCockpitMode(!cockpit.cockpitMode);
}

/**
 * The shortcut that leaves the terminal for the header: Ctrl+Shift+H (Tab and every plain key
 * belong to the shell). Linux terminals keep Ctrl+Shift+letter for their own commands, and a
 * program cannot tell it from Ctrl+H, which still reaches the shell.
 */
export function isLeaveTerminalKey(event: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>): boolean {
  return event.ctrlKey && event.shiftKey && !event.altKey && !event.metaKey && (event.code === 'KeyH' || event.key.toLowerCase() === 'h');
}

/** Gives the keyboard to the terminal inside `area` (its hidden input element). */
function focusTerminalIn(area: HTMLElement | null): void {
  area?.querySelector<HTMLElement>('textarea.xterm-helper-textarea')?.focus({ preventScroll: true });
}

export const TerminalScreen = memo(function TerminalScreen(props: TerminalScreenProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const headerRef = useRef<HTMLDivElement>(null);
  const terminalAreaRef = useRef<HTMLDivElement>(null);
  const moreButtonRef = useRef<HTMLDivElement>(null);
  const focusTerminal = useCallback(() => focusTerminalIn(terminalAreaRef.current), []);
  // The terminal's area is opaque: the backdrop is drawn only above it, in the header.
  useEffect(() => {
    const area = terminalAreaRef.current;
    if (!props.active || !area) return;
    const cover = () => coverAtmosphereFrom(area.getBoundingClientRect().top);
    cover();
    const observer = new ResizeObserver(cover);
    observer.observe(area);
    if (headerRef.current) observer.observe(headerRef.current);
    window.addEventListener('resize', cover);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', cover);
      coverAtmosphereFrom(null);
    };
  }, [props.active]);

  // Leaving the terminal by keyboard: caught before the terminal sees the key.
  useEffect(() => {
    if (!props.active) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isLeaveTerminalKey(event)) return;
      const area = terminalAreaRef.current;
      if (!area || !(event.target instanceof Node) || !area.contains(event.target)) return;
      event.preventDefault();
      event.stopPropagation();
      headerRef.current?.querySelector<HTMLElement>('.hdr-btn')?.focus();
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [props.active]);
  const [modelPickerOpen, setModelPickerOpen] = useState(false);
  const [qrOpen, setQrOpen] = useState(false);
  const [modelToast, setModelToast] = useState<string | null>(null);
  const [copyToast, setCopyToast] = useState(false);

  useEffect(() => {
    if (!copyToast) return;
    const timer = setTimeout(() => setCopyToast(false), COPY_TOAST_MS);
    return () => clearTimeout(timer);
  }, [copyToast]);
  useEffect(() => {
    if (modelToast === null) return;
    const timer = setTimeout(() => setModelToast(null), MODEL_TOAST_MS);
    return () => clearTimeout(timer);
  }, [modelToast]);

  const pickModel = useCallback((modelId: string) => {
    setModelPickerOpen(false);
    const manager = useSessionStore.getState().wsManager;
    if (!manager || !manager.isConnected()) return;
    manager.sendProtocol({ type: 'switch_model', cli: 'kimi', modelId });
    setModelToast(t('model_switching', { model: modelId }));
  }, []);
  const closeModelPicker = useCallback(() => setModelPickerOpen(false), []);
  const closeQr = useCallback(() => setQrOpen(false), []);

  return (
    <View style={[styles.terminalView, !props.active && styles.hidden]} testID={props.active ? 'terminal-view' : undefined}>
      {props.banner && <ConnectionBanner banner={props.banner} onRetryNow={props.onRetryNow} onTakeBack={props.onTakeBack} />}
      <View style={styles.header} ref={headerRef}>
        <StatusDot />
        <BrandGlyph size={16} />
        <svg width="70" height="18" viewBox="0 0 70 18" aria-hidden="true">
          <text x="0" y="14" font-family={fonts.mono} font-weight="bold" font-size="16" letter-spacing="-1" fill={colors.neon}>
            QU0RVEX
          </text>
        </svg>
        <Text style={styles.separator}>|</Text>
        <Text className="hdr-title" style={styles.title} numberOfLines={1}>
          {props.title}
        </Text>
        <View style={styles.spacer} />
        {/* In the header, not over the terminal: nothing may cover the program's rows. */}
        <Pressable className="hdr-btn" style={styles.headerButton} onPress={() => setQrOpen(true)} accessibilityLabel={t('qr_open')}>
          <SvgIcon svgInner={ICONS.qr} color={colors.neon} size={18} />
        </Pressable>
        <Pressable
          className="hdr-btn mode-toggle"
          style={styles.headerButton}
          onPress={props.onToggleWidthMode}
          accessibilityLabel={props.widthMode === 'fit' ? t('terminal.real') : t('terminal.fit')}
        >
          <SvgIcon svgInner={props.widthMode === 'fit' ? ICONS.expand : ICONS.collapse} color={colors.neon} size={18} />
        </Pressable>
        <Pressable
          ref={moreButtonRef}
          className="hdr-btn"
          style={[styles.headerButton, menuOpen && styles.headerButtonOpen]}
          onPress={(event) => {
            // Closed with the pointer, the keyboard goes back to the terminal; by keyboard it
            // stays on the button.
            if (menuOpen && event.type !== 'keydown') focusTerminal();
            setMenuOpen(!menuOpen);
          }}
          accessibilityLabel={t('menu_more_actions')}
          accessibilityState={{ expanded: menuOpen }}
          nativeID="terminal-menu-button"
        >
          <Text style={styles.moreText}>•••</Text>
        </Pressable>
      </View>
      <View style={styles.terminalArea} ref={terminalAreaRef}>
        {menuOpen && (
          <Menu
            onCopy={() => {
              if (copyTerminalSelection()) setCopyToast(true);
            }}
            onOpenModelPicker={() => setModelPickerOpen(true)}
            onOpenScreen={props.onOpenScreen}
            onShowShareCard={props.onShowShareCard}
            onDisconnect={props.onDisconnect}
            onClose={(refocus) => {
              setMenuOpen(false);
              if (refocus === 'button') moreButtonRef.current?.focus();
              else if (refocus === 'terminal') focusTerminal();
            }}
            isMenuButton={(element) => element !== null && element === moreButtonRef.current}
          />
        )}
        <DebugOverlay />
        <TerminalRenderer onInput={sendInput} onResize={sendResize} widthMode={props.widthMode} active={props.active} />
        <SessionNotice />
        {modelToast !== null && <Toast text={modelToast} />}
        {copyToast && <Toast text={t('copy_copied')} />}
      </View>
      <KeyboardBarWhenShown />
      {props.active && (qrOpen || modelPickerOpen) && (
        <Suspense fallback={null}>
          {qrOpen && <QrDialog open onClose={closeQr} />}
          {modelPickerOpen && <ModelPicker visible onPick={pickModel} onClose={closeModelPicker} />}
        </Suspense>
      )}
    </View>
  );
});

// The dialogs open on demand: their code is fetched the first time one opens.
const QrDialog = lazy(() => import('./dialogs').then((module) => ({ default: module.QrDialog })));
const ModelPicker = lazy(() => import('./dialogs').then((module) => ({ default: module.ModelPicker })));

// The key bar shows on narrow and touch windows only: elsewhere its code is never fetched.
const KeyboardBar = lazy(() => import('../terminal/KeyboardBar').then((module) => ({ default: module.KeyboardBar })));

/** The key bar, fetched the first time the window shows it (at start, or once it turns narrow). */
function KeyboardBarWhenShown() {
  const [wanted, setWanted] = useState(barShownHere);
  useEffect(() => {
    if (wanted) return;
    const onResize = () => {
      if (barShownHere()) setWanted(true);
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [wanted]);
  if (!wanted) return null;
  return (
    <Suspense fallback={null}>
      <KeyboardBar onInput={sendInput} />
    </Suspense>
  );
}

/** The status dot subscribes on its own: a change of the connection redraws only the dot. */
function StatusDot() {
  const connectionState = useSessionStore((state) => state.connectionState);
  const stalled = useSessionStore((state) => state.stalled);
  return (
    <View
      style={[styles.statusDot, { backgroundColor: statusDotColor(connectionState, stalled) }]}
      testID="status-dot"
      accessibilityLabel={stalled ? t('connection.stalled') : undefined}
    />
  );
}

interface MenuProps {
  onCopy: () => void;
  onOpenModelPicker: () => void;
  onOpenScreen: (screen: ScreenId) => void;
  onShowShareCard: (card: unknown) => void;
  onDisconnect: () => void;
  /** Closes the menu and puts the keyboard on the menu button, the terminal, or leaves it. */
  onClose: (refocus: 'button' | 'terminal' | 'none') => void;
  isMenuButton: (element: Element | null) => boolean;
}

const MENU_KEYS_NEXT = new Set(['ArrowDown', 'ArrowRight']);
const MENU_KEYS_PREVIOUS = new Set(['ArrowUp', 'ArrowLeft']);

function Menu(props: MenuProps) {
  const cockpitMode = useCockpitStore((state) => state.cockpitMode);
  const shareCard = useSessionStore((state) => state.viralCardData);
  const menu: Array<{ label: string; icon: string; color?: string; action: () => void }> = [
    { label: t('copy_button'), icon: ICONS.copy, action: props.onCopy },
    { label: t('model_picker_title'), icon: ICONS.model, action: props.onOpenModelPicker },
    { label: t('workspaces.title'), icon: ICONS.workspaces, action: () => props.onOpenScreen('workspaces') },
    { label: t('fleet_title'), icon: ICONS.fleet, action: () => props.onOpenScreen('fleet') },
    { label: t('usage_title'), icon: ICONS.usage, action: () => props.onOpenScreen('usage') },
    { label: t('keys.title'), icon: ICONS.key, action: () => props.onOpenScreen('keys') },
    { label: t('life_title'), icon: ICONS.heart, action: () => props.onOpenScreen('life') },
    {
      label: cockpitMode ? t('cockpit_mode_single') : t('cockpit_mode'),
      icon: ICONS.grid,
      action: toggleCockpit,
    },
  ];
  if (shareCard) {
    menu.push({ label: t('viral_card_title'), icon: ICONS.trophy, action: () => props.onShowShareCard(shareCard) });
  }
  menu.push({ label: t('pairing.disconnect'), icon: ICONS.power, color: legacy.red, action: props.onDisconnect });

  const menuRef = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const items = () => [...(menuRef.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];

  // The keyboard goes to the first item as the menu opens (pointer or keys alike), and a focus
  // that leaves the menu, other than to its own button, closes it: the menu floats over the
  // terminal and must not stay over it while the user works elsewhere. Before the next paint, so
  // that keys pressed at once land in the menu.
  useLayoutEffect(() => {
    const element = menuRef.current;
    if (!element) return;
    items()[0]?.focus({ preventScroll: true });
    const onFocusOut = (event: FocusEvent) => {
      const next = event.relatedTarget instanceof Element ? event.relatedTarget : null;
      if (next && element.contains(next)) return;
      if (next === null || latest.current.isMenuButton(next)) return;
      latest.current.onClose('none');
    };
    element.addEventListener('focusout', onFocusOut);
    return () => element.removeEventListener('focusout', onFocusOut);
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    const all = items();
    const index = all.indexOf(document.activeElement as HTMLElement);
    let next: number | null = null;
    if (MENU_KEYS_NEXT.has(event.key)) next = (index + 1) % all.length;
    else if (MENU_KEYS_PREVIOUS.has(event.key)) next = (index - 1 + all.length) % all.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = all.length - 1;
    else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      props.onClose('button');
      return;
    }
    if (next === null || all.length === 0) return;
    event.preventDefault();
    all[next].focus({ preventScroll: true });
  };

  // An item closes the menu and runs; the terminal gets the keyboard back unless the item put it
  // elsewhere (a dialog, another screen).
  const run = (action: () => void) => {
    props.onClose('none');
    action();
    setTimeout(() => {
      const focused = document.activeElement;
      if (!focused || focused === document.body || focused.closest('[data-testid="terminal-view"]')) {
        latest.current.onClose('terminal');
      }
    }, 0);
  };

  return (
    <div
      ref={menuRef}
      class="q-view terminal-menu"
      role="menu"
      aria-labelledby="terminal-menu-button"
      aria-orientation="horizontal"
      data-testid="terminal-menu"
      onKeyDown={onKeyDown}
      style={toCss(styles.menu)}
    >
      {menu.map((item) => (
        <Pressable
          key={item.label}
          style={styles.menuItem}
          onPress={() => run(item.action)}
          accessibilityRole="menuitem"
          focusable={false}
          className="terminal-menu-item"
        >
          <SvgIcon svgInner={item.icon} color={item.color ?? legacy.blue} size={16} />
          <Text style={[styles.menuLabel, item.color ? { color: item.color } : null]}>{item.label}</Text>
        </Pressable>
      ))}
    </div>
  );
}

const headerButton = {
  width: 36,
  height: 36,
  borderRadius: 6,
  backgroundColor: legacy.surfaceBrandAlt,
  borderWidth: 1,
  borderStyle: 'solid',
  borderColor: legacy.borderBrand,
  alignItems: 'center',
  justifyContent: 'center',
} as const;

const styles = StyleSheet.create({
  terminalView: { flex: 1, minHeight: 0 },
  hidden: { display: 'none' },
  header: {
    flexDirection: 'row',
    alignItems: 'center',
    paddingHorizontal: 10,
    paddingVertical: 6,
    gap: 8,
    minHeight: 44,
    borderBottomWidth: 1,
    borderBottomStyle: 'solid',
    borderBottomColor: legacy.borderBrand,
  },
  statusDot: { width: 8, height: 8, borderRadius: 4, flexShrink: 0 },
  separator: { fontSize: 14, fontWeight: fontWeights.light, color: legacy.borderBrand },
  title: { fontSize: 13, fontFamily: fonts.mono, color: legacy.mutedBrand, maxWidth: 120 },
  spacer: { flex: 1 },
  headerButton,
  headerButtonOpen: { backgroundColor: legacy.blueBtn, borderColor: legacy.blue },
  moreText: { fontSize: 14, fontWeight: 'bold', letterSpacing: 2, color: legacy.textBright },
  // Drawn over the top of the terminal: opening it never changes the terminal's size.
  menu: {
    position: 'absolute',
    top: 0,
    left: 0,
    right: 0,
    zIndex: 20,
    flexDirection: 'row',
    flexWrap: 'wrap',
    gap: 6,
    paddingHorizontal: 10,
    paddingVertical: 6,
    backgroundColor: legacy.surfaceBrand,
    borderBottomWidth: 1,
    borderBottomStyle: 'solid',
    borderBottomColor: legacy.borderBrand,
    shadowColor: legacy.black,
    shadowOpacity: 0.6,
    shadowRadius: 12,
    shadowOffset: { width: 0, height: 6 },
  },
  menuItem: {
    flexDirection: 'row',
    alignItems: 'center',
    gap: 6,
    minHeight: 36,
    paddingHorizontal: 10,
    borderRadius: 6,
    backgroundColor: legacy.surfaceBrandAlt,
  },
  menuLabel: { fontSize: 12, fontFamily: fonts.mono, color: legacy.textBright },
  terminalArea: { flex: 1, minHeight: 0, position: 'relative', margin: 0, padding: 0 },
});
