// The root of the client: web font and page style, the desktop bridge, reconnection from saved
// credentials with the outer retry loop, and what the window shows (the pairing home, the
// terminal view with its header, menu, toasts and dialogs, the cockpit, or a console screen).
import { useEffect, useRef, useState } from 'preact/hooks';
import { FleetScreen } from '../console/FleetScreen';
import { KeysScreen } from '../console/KeysScreen';
import { LifeScreen } from '../console/LifeScreen';
import { UsageScreen } from '../console/UsageScreen';
import { ViralCardScreen } from '../console/ViralCardScreen';
import { WorkspacesScreen } from '../console/WorkspacesScreen';
import { CockpitScreen } from '../console/CockpitScreen';
import { useCockpitStore } from '../console/cockpitStore';
import { DebugOverlay } from '../terminal/DebugOverlay';
import { KeyboardBar } from '../terminal/KeyboardBar';
import { SessionNotice } from '../terminal/SessionNotice';
import { copyTerminalSelection, TerminalRenderer } from '../terminal/TerminalRenderer';
import { Atmosphere, BrandGlyph, SvgIcon, theme, ThemeProvider } from '../theme';
import { injectStyleSheet, Modal, Pressable, removeStyleSheet, ScrollView, StyleSheet, Text, View } from '../ui';
import { dispatchAlertAction, isAlertMessage, playAlertSound, setAlertActionHandler, type AlertMessage } from './alerts';
import {
  BANNER_CONNECTED_MS,
  COPY_TOAST_MS,
  isCorruptedRefreshToken,
  isPortrait,
  MAX_RECONNECT_ATTEMPTS,
  MODEL_IDS,
  MODEL_TOAST_MS,
  nextBanner,
  qrBaseUrl,
  retryDelayMs,
  severityMark,
  VIEWPORT_LOCK_STYLE_ID,
  WEB_FONT_LINK_ID,
  WEB_FONT_QUERY,
  WEB_FONT_SERVICE,
  widthModeFor,
  type BannerState,
  type WidthMode,
} from './appShell';
import { t } from './catalog';
import { initDesktopBridge, onDeepLink, onNotificationAction, showNativeNotification } from './desktopBridge';
import { PairingScreen, type PairLink } from './PairingScreen';
import type { ConnectionState, Workspace } from './protocol';
import {
  autoReconnectHeld,
  holdAutoReconnect,
  markStartupReconnection,
  releaseAutoReconnect,
  watchForFatalClose,
} from './reconnectGate';
import { useSessionStore } from './sessionStore';
import { readLocal } from './storage';
import { clearSavedCredentials, DEEP_LINK_KEY, getVault, REFRESH_TOKEN_KEY, WS_URL_KEY } from './vault';

const { colors, legacy, fonts, fontWeights } = theme;

type ScreenId = 'pairing' | 'keys' | 'workspaces' | 'fleet' | 'usage' | 'life';
const CONSOLE_SCREENS: readonly ScreenId[] = ['keys', 'workspaces', 'fleet', 'usage', 'life'];

type AlertAction = 'approve' | 'reject' | 'postpone';
const ALERT_ACTIONS: readonly AlertAction[] = ['approve', 'reject', 'postpone'];
/** Alerts remembered for answers given on native notifications, newest last. */
const REMEMBERED_ALERTS = 50;

const VIEWPORT_LOCK_CSS = `
html, body, #root {
  width: 100%; max-width: 100vw; height: 100vh; overflow: hidden; overscroll-behavior: none; margin: 0;
}
#root { position: fixed; top: 0; right: 0; bottom: 0; left: 0; display: flex; flex-direction: column; }
.hdr-btn { flex-shrink: 0; min-width: 44px; min-height: 44px; transition: opacity 120ms, transform 120ms; }
.hdr-btn:active { opacity: 0.7; transform: scale(0.94); }
.hdr-title { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.mode-toggle { transition: transform 200ms; }
@media (orientation: landscape) { #quorvex-keyboard-bar { display: none !important; } }
.terminal-container { display: flex; flex-direction: column; height: 100%; overflow: hidden; }
.terminal-container .xterm-viewport { overflow-y: auto; height: 100%; }
.terminal-container .xterm-screen { height: 100%; }
`;

// The shell's start-up reconnection runs once per page, however often the shell mounts.
let startupReconnectionRan = false;

/** Test hook: lets a test mount the shell again as if the page had just loaded. */
export function resetStartupReconnectionForTests(): void {
  startupReconnectionRan = false;
}

function webFontHref(): string {
  const service = (import.meta.env?.VITE_WEB_FONT_SERVICE as string | undefined) ?? WEB_FONT_SERVICE;
  return `${service}/css2?${WEB_FONT_QUERY}`;
}

function ensureWebFont(): void {
  if (document.getElementById(WEB_FONT_LINK_ID)) return;
  const link = document.createElement('link');
  link.id = WEB_FONT_LINK_ID;
  link.rel = 'stylesheet';
  link.href = webFontHref();
  document.head.appendChild(link);
}

async function savedCredentials(): Promise<{ token: string; url: string } | null> {
  const token = await getVault()
    .get(REFRESH_TOKEN_KEY)
    .catch(() => null);
  const url = readLocal(WS_URL_KEY);
  return token && url ? { token, url } : null;
}

export function App() {
  useEffect(() => ensureWebFont(), []);
  return (
    <ThemeProvider>
      <View style={styles.root}>
        <Atmosphere />
        <Shell />
      </View>
    </ThemeProvider>
  );
}

interface QrDialogState {
  open: boolean;
  svg: string | null;
  failed: boolean;
}

function Shell() {
  const connectionState = useSessionStore((state) => state.connectionState);
  // Subscribing to the line list redraws the terminal view (and its diagnostics) on every line.
  useSessionStore((state) => state.lines);
  const cockpitMode = useCockpitStore((state) => state.cockpitMode);

  const [screen, setScreen] = useState<ScreenId>('pairing');
  const [terminalShown, setTerminalShown] = useState(false);
  const [headerContext, setHeaderContext] = useState<{ cwd?: string; cli?: string } | null>(null);
  const [widthMode, setWidthMode] = useState<WidthMode>(() => widthModeFor(window.innerWidth, window.innerHeight));
  const [widthModeByHand, setWidthModeByHand] = useState(false);
  const [banner, setBanner] = useState<BannerState>({ banner: null, reconnecting: false, clearLater: false });
  const [menuOpen, setMenuOpen] = useState(false);
  const [modelPickerOpen, setModelPickerOpen] = useState(false);
  const [modelToast, setModelToast] = useState<string | null>(null);
  const [copyToast, setCopyToast] = useState(false);
  const [qr, setQr] = useState<QrDialogState>({ open: false, svg: null, failed: false });
  const [currentAlert, setCurrentAlert] = useState<AlertMessage | null>(null);
  const [shareCard, setShareCard] = useState<unknown>(null);
  const [pairLink, setPairLink] = useState<PairLink | null>(null);

  const retryCount = useRef(0);
  const retryTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const previousState = useRef<ConnectionState>(connectionState);
  const pairLinkSerial = useRef(0);
  const rememberedAlerts = useRef(new Map<string, AlertMessage>());

  const terminalViewShown = screen === 'pairing' && terminalShown && !cockpitMode && pairLink === null;
  const terminalViewShownRef = useRef(terminalViewShown);
  terminalViewShownRef.current = terminalViewShown;

  const cancelRetryTimer = () => {
    if (retryTimer.current !== undefined) clearTimeout(retryTimer.current);
    retryTimer.current = undefined;
  };

  const attemptReconnect = (credentials: { token: string; url: string }) => {
    console.info(`[App] Auto-reconnect attempt ${retryCount.current + 1}/${MAX_RECONNECT_ATTEMPTS}`);
    retryCount.current += 1;
    useSessionStore.getState().connectRefresh(credentials.url, credentials.token);
  };

  // Page style, for the life of the shell.
  useEffect(() => {
    injectStyleSheet(VIEWPORT_LOCK_STYLE_ID, VIEWPORT_LOCK_CSS);
    return () => removeStyleSheet(VIEWPORT_LOCK_STYLE_ID);
  }, []);

  // Start-up reconnection from saved credentials.
  useEffect(() => {
    if (startupReconnectionRan) return;
    startupReconnectionRan = true;
    markStartupReconnection(true);
    void (async () => {
      try {
        const token = await getVault()
          .get(REFRESH_TOKEN_KEY)
          .catch(() => null);
        const url = readLocal(WS_URL_KEY);
        if (!token || !url) {
          console.info('[App] No saved credentials for auto-reconnect');
          return;
        }
        if (isCorruptedRefreshToken(token)) {
          console.warn('[App] Corrupted refresh token detected, clearing storage');
          await clearSavedCredentials();
          return;
        }
        attemptReconnect({ token, url });
      } finally {
        markStartupReconnection(false);
      }
    })();
  }, []);

  // Connection state: terminal shown, fatal-close watch, banner, outer retry loop.
  useEffect(() => {
    const previous = previousState.current;
    previousState.current = connectionState;
    if (previous === connectionState) return;

    if (connectionState === 'connected') {
      setTerminalShown(true);
      watchForFatalClose(useSessionStore.getState().wsManager?.ws);
      // A connection that opened ends the failing streak; the loop stays armed for the next drop.
      if (retryCount.current > 1) retryCount.current = 1;
    } else if (connectionState === 'disconnected') {
      setTerminalShown(false);
    }

    setBanner((current) => nextBanner(current, previous, connectionState));

    if (connectionState !== 'disconnected') return;
    if (retryCount.current < 1 || retryCount.current > MAX_RECONNECT_ATTEMPTS) return;
    if (autoReconnectHeld()) {
      retryCount.current = 0;
      cancelRetryTimer();
      return;
    }
    if (retryCount.current >= MAX_RECONNECT_ATTEMPTS) {
      console.warn('[App] Max reconnect attempts reached, clearing storage and showing pairing');
      void clearSavedCredentials();
      retryCount.current = 0;
      return;
    }
    const delay = retryDelayMs(retryCount.current);
    console.info(`[App] Scheduling reconnect in ${delay}ms (attempt ${retryCount.current + 1})`);
    cancelRetryTimer();
    retryTimer.current = setTimeout(() => {
      retryTimer.current = undefined;
      void savedCredentials().then((credentials) => {
        // Another path (the pairing screen's reconnect, the user) may have connected meanwhile.
        if (!credentials || autoReconnectHeld()) return;
        if (useSessionStore.getState().connectionState !== 'disconnected') return;
        attemptReconnect(credentials);
      });
    }, delay);
  }, [connectionState]);

  useEffect(() => cancelRetryTimer, []);

  // The "connected" banner goes away after a while, unless the state changes first.
  useEffect(() => {
    if (!banner.clearLater) return;
    const timer = setTimeout(() => {
      if (useSessionStore.getState().connectionState === 'connected') {
        setBanner((current) => (current.banner === 'terminal.connected' ? { ...current, banner: null, clearLater: false } : current));
      }
    }, BANNER_CONNECTED_MS);
    return () => clearTimeout(timer);
  }, [banner, connectionState]);

  // Alerts (and share cards) from the host; answers chosen on native notifications.
  useEffect(() => {
    const remember = (alert: AlertMessage) => {
      const known = rememberedAlerts.current;
      known.delete(alert.id);
      known.set(alert.id, alert);
      while (known.size > REMEMBERED_ALERTS) known.delete(known.keys().next().value as string);
    };
    const removeListener = useSessionStore.getState().addGenericListener((message) => {
      if (isAlertMessage(message)) {
        playAlertSound(message.severity);
        setCurrentAlert(message);
        remember(message);
        if (document.hidden || !document.hasFocus()) {
          void showNativeNotification({
            title: message.title || t('alert_title'),
            body: message.detail,
            severity: message.severity ?? 'info',
            tag: message.id,
            actions: ALERT_ACTIONS.map((action) => ({ id: action, title: t(`alert_${action}`) })),
          });
        }
        return;
      }
      const record = message as { type?: unknown } | null;
      if (record && record.type === 'viral_card' && terminalViewShownRef.current) setShareCard(message);
    });
    setAlertActionHandler((tag, actionId) => {
      const alert = rememberedAlerts.current.get(tag);
      if (!alert || !ALERT_ACTIONS.includes(actionId as AlertAction)) return;
      useSessionStore.getState().sendMessage({ type: 'alert_response', alert_id: alert.id, action: actionId });
      rememberedAlerts.current.delete(tag);
      setCurrentAlert((current) => (current?.id === alert.id ? null : current));
    });
    return () => {
      removeListener();
      setAlertActionHandler(null);
    };
  }, []);

  // Desktop bridge: deep links and notification actions.
  useEffect(() => {
    let active = true;
    const unsubscribe: Array<() => void> = [];
    void initDesktopBridge()
      .then((started) => {
        if (!started || !active) return;
        console.info('[App] Desktop environment detected, initialising desktop bridge');
        unsubscribe.push(
          onDeepLink((payload) => {
            // The query may carry a pairing code: only the path is logged.
            console.info('[App] Deep link received:', payload?.path);
            const code = payload?.query?.code;
            if (payload?.path !== '/pair' || typeof code !== 'string' || code === '') return;
            setScreen('pairing');
            void getVault().set(DEEP_LINK_KEY, JSON.stringify(payload));
            const host = typeof payload.query.host === 'string' && payload.query.host !== '' ? payload.query.host : null;
            pairLinkSerial.current += 1;
            setPairLink({ code, host, serial: pairLinkSerial.current });
          }),
          onNotificationAction((payload) => {
            console.info('[App] Notification action:', payload);
            dispatchAlertAction(payload?.notification_tag, payload?.action_id);
          }),
        );
      })
      .catch(() => {
        // A bridge that fails to start leaves the shell as in a plain browser.
      });
    return () => {
      active = false;
      for (const stop of unsubscribe) stop();
    };
  }, []);

  // Width mode follows the orientation until the user picks one.
  useEffect(() => {
    if (widthModeByHand) return;
    let portrait = isPortrait(window.innerWidth, window.innerHeight);
    const onChange = () => {
      const now = isPortrait(window.innerWidth, window.innerHeight);
      if (now === portrait) return;
      portrait = now;
      setWidthMode(now ? 'fit' : 'real');
    };
    window.addEventListener('resize', onChange);
    window.addEventListener('orientationchange', onChange);
    return () => {
      window.removeEventListener('resize', onChange);
      window.removeEventListener('orientationchange', onChange);
    };
  }, [widthModeByHand]);

  // Toasts.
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

  // ---- operations handed to the children ----

  const connectFromPairing = (hostUrl: string, pairingToken: string) => {
    releaseAutoReconnect();
    void (async () => {
      // A refresh token belongs to the host that issued it: pairing another host must not offer
      // it there (the new host would refuse it, and it would leave this machine).
      const savedUrl = readLocal(WS_URL_KEY);
      const savedToken = await getVault()
        .get(REFRESH_TOKEN_KEY)
        .catch(() => null);
      if (savedToken && savedUrl !== hostUrl) await clearSavedCredentials();
      const store = useSessionStore.getState();
      store.setPairingToken(pairingToken);
      store.connect(hostUrl, pairingToken);
    })();
  };

  const back = () => setScreen('pairing');

  const openWorkspace = (workspace: Workspace) => {
    setHeaderContext({ cwd: workspace.cwd, cli: workspace.cli });
    setScreen('pairing');
  };

  /** Ends the connection; saved credentials stay. `hold`: no automatic reconnection follows. */
  const disconnect = (hold: boolean) => {
    if (hold) holdAutoReconnect();
    retryCount.current = 0;
    cancelRetryTimer();
    const store = useSessionStore.getState();
    store.disconnect();
    store.clearLines();
    setTerminalShown(false);
    setBanner({ banner: null, reconnecting: false, clearLater: false });
    setHeaderContext(null);
  };

  const toggleCockpit = () => {
    const cockpit = useCockpitStore.getState();
    cockpit.setCockpitMode(!cockpit.cockpitMode);
  };

  const toggleWidthMode = () => {
    setWidthMode((mode) => (mode === 'fit' ? 'real' : 'fit'));
    setWidthModeByHand(true);
  };

  const copySelection = () => {
    if (copyTerminalSelection()) setCopyToast(true);
  };

  const pickModel = (modelId: string) => {
    setModelPickerOpen(false);
    const manager = useSessionStore.getState().wsManager;
    if (!manager || !manager.isConnected()) return;
    manager.sendProtocol({ type: 'switch_model', cli: 'kimi', modelId });
    setModelToast(`Switching to ${modelId}...`);
  };

  const answerAlert = (action: AlertAction) => {
    if (!currentAlert) return;
    useSessionStore.getState().sendMessage({ type: 'alert_response', alert_id: currentAlert.id, action });
    rememberedAlerts.current.delete(currentAlert.id);
    setCurrentAlert(null);
  };

  const openQr = async () => {
    setQr({ open: true, svg: null, failed: false });
    const saved = await getVault()
      .get(WS_URL_KEY)
      .catch(() => null);
    const base = qrBaseUrl(saved, location.origin);
    try {
      const response = await fetch(`${base}/pairing-qr?format=svg`, { cache: 'no-store' });
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      const svg = await response.text();
      setQr((current) => (current.open ? { ...current, svg } : current));
    } catch (error) {
      console.warn('[App] Pairing QR unavailable:', error instanceof Error ? error.message : error);
      setQr((current) => (current.open ? { ...current, failed: true } : current));
    }
  };

  // ---- screen selection ----

  let content;
  if (CONSOLE_SCREENS.includes(screen)) {
    content = <ConsoleScreen screen={screen} onBack={back} onOpenWorkspace={openWorkspace} />;
  } else if (terminalShown && pairLink === null && cockpitMode) {
    content = <CockpitScreen onBack={toggleCockpit} />;
  } else if (terminalShown && pairLink === null) {
    content = (
      <TerminalView
        connectionState={connectionState}
        banner={banner.banner}
        title={headerContext?.cli || 'Terminal'}
        widthMode={widthMode}
        menuOpen={menuOpen}
        cockpitMode={cockpitMode}
        onToggleWidthMode={toggleWidthMode}
        onToggleMenu={() => setMenuOpen((open) => !open)}
        onCopy={copySelection}
        onOpenModelPicker={() => setModelPickerOpen(true)}
        onOpenWorkspaces={() => {
          // The workspaces screen works without the connection; coming back reconnects.
          disconnect(false);
          setScreen('workspaces');
        }}
        onOpenLife={() => setScreen('life')}
        onToggleCockpit={toggleCockpit}
        onDisconnect={() => disconnect(true)}
        onOpenQr={() => void openQr()}
      />
    );
  } else {
    content = (
      <PairingHome
        onConnect={connectFromPairing}
        pairLink={pairLink}
        onPairLinkDone={() => setPairLink(null)}
        onOpen={setScreen}
      />
    );
  }

  return (
    <View style={styles.shell}>
      {content}
      {terminalViewShown && (
        <>
          {modelToast !== null && <Toast text={modelToast} />}
          {copyToast && <Toast text={t('copy_copied')} />}
          <QrDialog state={qr} onClose={() => setQr({ open: false, svg: null, failed: false })} />
          <ModelPicker visible={modelPickerOpen} onPick={pickModel} onClose={() => setModelPickerOpen(false)} />
          <AlertDialog alert={currentAlert} onAnswer={answerAlert} />
          <ViralCardScreen visible={shareCard !== null} data={shareCard} onClose={() => setShareCard(null)} />
        </>
      )}
    </View>
  );
}

function ConsoleScreen(props: {
  screen: ScreenId;
  onBack: () => void;
  onOpenWorkspace: (workspace: Workspace) => void;
}) {
  switch (props.screen) {
    case 'keys':
      return <KeysScreen onBack={props.onBack} />;
    case 'workspaces':
      return <WorkspacesScreen onBack={props.onBack} onOpenWorkspace={props.onOpenWorkspace} />;
    case 'fleet':
      return <FleetScreen onBack={props.onBack} />;
    case 'usage':
      return <UsageScreen onBack={props.onBack} />;
    default:
      return <LifeScreen onBack={props.onBack} />;
  }
}

function PairingHome(props: {
  onConnect: (hostUrl: string, pairingToken: string) => void;
  pairLink: PairLink | null;
  onPairLinkDone: () => void;
  onOpen: (screen: ScreenId) => void;
}) {
  const entries: Array<[ScreenId, string]> = [
    ['keys', t('keys.title')],
    ['workspaces', t('workspaces.title')],
    ['fleet', t('fleet_title')],
    ['usage', t('usage_title')],
    ['life', t('life_title')],
  ];
  return (
    <View style={styles.home}>
      <View style={styles.homePairing}>
        <PairingScreen onConnect={props.onConnect} pairLink={props.pairLink} onPairLinkDone={props.onPairLinkDone} />
      </View>
      {entries.map(([id, label]) => (
        <Pressable key={id} style={styles.navButton} onPress={() => props.onOpen(id)}>
          <Text style={styles.navText}>{label}</Text>
        </Pressable>
      ))}
    </View>
  );
}

// ---- terminal view ----

const ICONS = {
  expand:
    '<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M3 12h18M3 12l4-4M3 12l4 4M21 12l-4-4M21 12l-4 4"/></svg>',
  collapse:
    '<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M2 12h8M10 12l-4-4M10 12l-4 4M22 12h-8M14 12l4-4M14 12l4 4"/></svg>',
  copy: '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2"><rect x="8" y="8" width="12" height="12" rx="2"/><path d="M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2"/></svg>',
  model:
    '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linejoin="round"><path d="M4 20V4l8 10 8-10v16"/></svg>',
  workspaces:
    '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2"><rect x="3" y="3" width="13" height="11" rx="1.5"/><rect x="8" y="10" width="13" height="11" rx="1.5"/></svg>',
  heart:
    '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linejoin="round"><path d="M12 20s-7-4.5-9-9a4.5 4.5 0 0 1 9-3 4.5 4.5 0 0 1 9 3c-2 4.5-9 9-9 9z"/></svg>',
  grid: '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2"><rect x="3" y="3" width="7" height="7"/><rect x="14" y="3" width="7" height="7"/><rect x="3" y="14" width="7" height="7"/><rect x="14" y="14" width="7" height="7"/></svg>',
  power:
    '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><path d="M12 3v9"/><path d="M6.3 6.3a8 8 0 1 0 11.4 0"/></svg>',
  qr: '<svg viewBox="0 0 24 24" width="22" height="22" fill="currentColor"><path d="M3 3h8v8H3zm2 2v4h4V5zM13 3h8v8h-8zm2 2v4h4V5zM3 13h8v8H3zm2 2v4h4v-4zM13 13h3v3h-3zM18 13h3v3h-3zM13 18h3v3h-3zM18 18h3v3h-3zM16 16h2v2h-2z"/></svg>',
};

interface TerminalViewProps {
  connectionState: ConnectionState;
  banner: string | null;
  title: string;
  widthMode: WidthMode;
  menuOpen: boolean;
  cockpitMode: boolean;
  onToggleWidthMode: () => void;
  onToggleMenu: () => void;
  onCopy: () => void;
  onOpenModelPicker: () => void;
  onOpenWorkspaces: () => void;
  onOpenLife: () => void;
  onToggleCockpit: () => void;
  onDisconnect: () => void;
  onOpenQr: () => void;
}

function statusDotColor(state: ConnectionState): string {
  if (state === 'connected') return colors.neon;
  if (state === 'connecting' || state === 'reconnecting') return legacy.orange;
  return legacy.muted;
}

function TerminalView(props: TerminalViewProps) {
  const store = useSessionStore.getState();
  const menu: Array<{ label: string; icon: string; color?: string; action: () => void }> = [
    { label: t('copy_button'), icon: ICONS.copy, action: props.onCopy },
    { label: t('model_picker_title'), icon: ICONS.model, action: props.onOpenModelPicker },
    { label: t('workspaces.title'), icon: ICONS.workspaces, action: props.onOpenWorkspaces },
    { label: t('life_title'), icon: ICONS.heart, action: props.onOpenLife },
    {
      label: props.cockpitMode ? t('cockpit_mode_single') : t('cockpit_mode'),
      icon: ICONS.grid,
      action: props.onToggleCockpit,
    },
    { label: t('pairing.disconnect'), icon: ICONS.power, color: legacy.red, action: props.onDisconnect },
  ];
  return (
    <View style={styles.terminalView} testID="terminal-view">
      {props.banner && (
        <View style={styles.banner} accessibilityRole="status" testID="connection-banner">
          <Text style={styles.bannerText}>{t(props.banner)}</Text>
        </View>
      )}
      <View style={styles.header}>
        <View style={[styles.statusDot, { backgroundColor: statusDotColor(props.connectionState) }]} />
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
        <Pressable
          className="hdr-btn mode-toggle"
          style={styles.headerButton}
          onPress={props.onToggleWidthMode}
          accessibilityLabel={props.widthMode === 'fit' ? t('terminal.real') : t('terminal.fit')}
        >
          <SvgIcon svgInner={props.widthMode === 'fit' ? ICONS.expand : ICONS.collapse} color={colors.neon} size={18} />
        </Pressable>
        <Pressable
          className="hdr-btn"
          style={[styles.headerButton, props.menuOpen && styles.headerButtonOpen]}
          onPress={props.onToggleMenu}
          accessibilityLabel={t('menu_more_actions')}
          accessibilityState={{ expanded: props.menuOpen }}
        >
          <Text style={styles.moreText}>•••</Text>
        </Pressable>
      </View>
      {props.menuOpen && (
        <View style={styles.menu} accessibilityRole="menu" testID="terminal-menu">
          {menu.map((item) => (
            <Pressable key={item.label} style={styles.menuItem} onPress={item.action} accessibilityRole="menuitem">
              <SvgIcon svgInner={item.icon} color={item.color ?? legacy.blue} size={16} />
              <Text style={[styles.menuLabel, item.color ? { color: item.color } : null]}>{item.label}</Text>
            </Pressable>
          ))}
        </View>
      )}
      <View style={styles.terminalArea}>
        <DebugOverlay />
        <TerminalRenderer
          onInput={store.sendInput}
          onResize={(cols, rows, mode, comfortCols) => useSessionStore.getState().sendResize(cols, rows, mode, comfortCols)}
          widthMode={props.widthMode}
        />
        <SessionNotice />
        <Pressable style={styles.qrButton} onPress={props.onOpenQr} accessibilityLabel={t('qr_open')}>
          <SvgIcon svgInner={ICONS.qr} color={colors.neon} size={22} />
        </Pressable>
      </View>
      <KeyboardBar onInput={store.sendInput} />
    </View>
  );
}

function Toast(props: { text: string }) {
  return (
    <View style={styles.toast} accessibilityRole="status" accessibilityLiveRegion="polite" testID="toast">
      <Text style={styles.toastText}>{props.text}</Text>
    </View>
  );
}

function QrDialog(props: { state: QrDialogState; onClose: () => void }) {
  const { open, svg, failed } = props.state;
  // The host's SVG is drawn as an image: markup from outside never runs script in the page.
  const image = svg === null ? null : `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
  return (
    <Modal
      visible={open}
      animationType="fade"
      backdropColor={legacy.overlay}
      onBackdropPress={props.onClose}
      onRequestClose={props.onClose}
      accessibilityLabel={t('qr_pairing_title')}
      contentStyle={styles.qrDialog}
    >
      <Pressable style={styles.qrDialogBody} onPress={props.onClose} accessibilityRole="none" focusable={false}>
        <Text style={styles.dialogTitle}>{t('qr_pairing_title')}</Text>
        <View style={styles.qrBox} testID="qr-box">
          {failed ? (
            <Text style={styles.qrUnavailable}>{t('qr_unavailable')}</Text>
          ) : image ? (
            <img
              src={image}
              width={240}
              height={240}
              alt={t('qr_pairing_title')}
              data-testid="qr-image"
              style={{ background: legacy.white, display: 'block' }}
            />
          ) : (
            <Text style={styles.qrWaiting}>...</Text>
          )}
        </View>
        <Text style={styles.qrHint}>{t('qr_pairing_hint')}</Text>
      </Pressable>
    </Modal>
  );
}

function ModelPicker(props: { visible: boolean; onPick: (modelId: string) => void; onClose: () => void }) {
  return (
    <Modal
      visible={props.visible}
      animationType="fade"
      backdropColor={legacy.overlay}
      onBackdropPress={props.onClose}
      onRequestClose={props.onClose}
      accessibilityLabel={t('model_picker_title')}
      contentStyle={styles.pickerDialog}
    >
      <Pressable style={styles.pickerBody} onPress={props.onClose} accessibilityRole="none" focusable={false}>
        <Text style={styles.dialogTitle}>{t('model_picker_title')}</Text>
        {MODEL_IDS.map((modelId) => (
          <Pressable key={modelId} style={styles.modelOption} onPress={() => props.onPick(modelId)}>
            <Text style={styles.modelText}>{modelId}</Text>
          </Pressable>
        ))}
        <Pressable style={styles.cancelButton} onPress={props.onClose}>
          <Text style={styles.cancelText}>{t('model_picker_cancel')}</Text>
        </Pressable>
      </Pressable>
    </Modal>
  );
}

function AlertDialog(props: { alert: AlertMessage | null; onAnswer: (action: AlertAction) => void }) {
  const alert = props.alert;
  // Neither the backdrop nor the back request closes it: an alert is answered.
  return (
    <Modal
      visible={alert !== null}
      animationType="fade"
      backdropColor={legacy.overlay}
      accessibilityRole="alert"
      accessibilityLabel={t('alert_title')}
      contentStyle={styles.alertDialog}
    >
      {alert && (
        <View style={styles.alertBody} testID="alert-dialog">
          <Text style={styles.dialogTitle}>
            {severityMark(alert.severity)}
            {alert.title || t('alert_title')}
          </Text>
          {/* A long detail scrolls inside the dialog; the answers below always stay in view. */}
          <ScrollView style={styles.alertScroll} testID="alert-detail">
            <Text style={styles.alertDetail}>{alert.detail}</Text>
          </ScrollView>
          {alert.event !== '' && <Text style={styles.alertEvent}>{alert.event}</Text>}
          <View style={styles.alertButtons}>
            <Pressable style={[styles.alertButton, styles.approve]} onPress={() => props.onAnswer('approve')}>
              <Text style={styles.alertButtonText}>{t('alert_approve')}</Text>
            </Pressable>
            <Pressable style={[styles.alertButton, styles.reject]} onPress={() => props.onAnswer('reject')}>
              <Text style={styles.alertButtonText}>{t('alert_reject')}</Text>
            </Pressable>
            <Pressable style={[styles.alertButton, styles.postpone]} onPress={() => props.onAnswer('postpone')}>
              <Text style={styles.alertButtonText}>{t('alert_postpone')}</Text>
            </Pressable>
          </View>
        </View>
      )}
    </Modal>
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

const dialog = {
  backgroundColor: legacy.surface,
  borderRadius: 12,
  padding: 16,
  borderWidth: 1,
  borderStyle: 'solid',
  borderColor: legacy.border,
} as const;

const styles = StyleSheet.create({
  root: { flex: 1, minHeight: 0, backgroundColor: colors.bg, position: 'relative', overflow: 'hidden' },
  shell: { flex: 1, minHeight: 0, position: 'relative' },
  home: { flex: 1, minHeight: 0 },
  homePairing: { flex: 1, minHeight: 0 },
  navButton: {
    paddingVertical: 12,
    paddingHorizontal: 16,
    backgroundColor: legacy.surfaceBrandAlt,
    borderTopWidth: 1,
    borderTopStyle: 'solid',
    borderTopColor: legacy.borderBrand,
    alignItems: 'center',
  },
  navText: { fontSize: 14, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono, color: legacy.blue, textAlign: 'center' },
  terminalView: { flex: 1, minHeight: 0 },
  banner: { width: '100%', backgroundColor: legacy.orange, paddingVertical: 8, paddingHorizontal: 16 },
  bannerText: { color: colors.bg, fontSize: 13, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono },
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
  menu: {
    flexDirection: 'row',
    flexWrap: 'wrap',
    gap: 6,
    paddingHorizontal: 10,
    paddingVertical: 6,
    borderBottomWidth: 1,
    borderBottomStyle: 'solid',
    borderBottomColor: legacy.borderBrand,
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
  qrButton: {
    position: 'absolute',
    top: 8,
    right: 8,
    width: 44,
    height: 44,
    borderRadius: 8,
    backgroundColor: legacy.surfaceRaised,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.borderBrand,
    opacity: 0.92,
    zIndex: 5,
    alignItems: 'center',
    justifyContent: 'center',
  },
  toast: {
    position: 'absolute',
    left: 16,
    right: 16,
    bottom: 80,
    backgroundColor: legacy.green,
    borderRadius: 8,
    padding: 12,
    zIndex: 1000,
  },
  toastText: { fontSize: 13, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono, color: legacy.white, textAlign: 'center' },
  dialogTitle: { fontSize: 16, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono, color: legacy.textBright },
  qrDialog: { ...dialog, width: 300 },
  qrDialogBody: { alignItems: 'center', gap: 12, width: '100%' },
  qrBox: {
    width: 240,
    height: 240,
    alignItems: 'center',
    justifyContent: 'center',
    borderRadius: 8,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    overflow: 'hidden',
  },
  qrUnavailable: { fontSize: 13, color: legacy.red, fontFamily: fonts.mono, textAlign: 'center', padding: 12 },
  qrWaiting: { fontSize: 16, color: legacy.grayDark, fontFamily: fonts.mono },
  qrHint: { fontSize: 12, color: legacy.mutedBrand, fontFamily: fonts.mono, textAlign: 'center' },
  pickerDialog: { ...dialog, width: 320, maxWidth: '90vw' },
  pickerBody: { gap: 8, width: '100%' },
  modelOption: { paddingVertical: 12, paddingHorizontal: 12, borderRadius: 8, backgroundColor: legacy.surfaceBrandAlt },
  modelText: { fontSize: 13, fontFamily: fonts.mono, color: legacy.blue },
  cancelButton: {
    paddingVertical: 12,
    borderRadius: 8,
    alignItems: 'center',
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
  },
  cancelText: { fontSize: 14, fontFamily: fonts.mono, color: legacy.textSecondary },
  alertDialog: { ...dialog, width: '80%', maxHeight: '100%' },
  alertBody: { gap: 10, width: '100%', flexShrink: 1 },
  alertScroll: { flexShrink: 1 },
  alertDetail: { fontSize: 13, fontFamily: fonts.mono, color: legacy.textSecondary },
  alertEvent: { fontSize: 11, fontFamily: fonts.mono, color: legacy.mutedBrand },
  alertButtons: { flexDirection: 'row', gap: 8, marginTop: 6 },
  alertButton: { flex: 1, minHeight: 44, borderRadius: 8, alignItems: 'center', justifyContent: 'center', paddingHorizontal: 6 },
  approve: { backgroundColor: legacy.green },
  reject: { backgroundColor: legacy.redBtn },
  postpone: { backgroundColor: legacy.surfaceRaised, borderWidth: 1, borderStyle: 'solid', borderColor: legacy.border },
  alertButtonText: { fontSize: 14, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono, color: legacy.white },
});
