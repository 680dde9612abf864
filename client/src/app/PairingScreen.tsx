// The pairing home: how the client first learns a host. Four ways in (a "#pair=" link, the
// automatic look-up of the host that served the page, the use-this-host button, a pasted
// "PAIRING_JSON:" payload), a pairing deep link the user confirms, and, while disconnected, the
// reconnect from saved credentials. Every way ends in `onConnect` (host URL, pairing token) or in
// the store's `connectRefresh`; every failure ends as text in the error boxes.
import { useEffect, useRef, useState } from 'preact/hooks';
import { BrandGlyph, GlowText, theme } from '../theme';
import { Pressable, ScrollView, Spinner, StyleSheet, Text, TextInput, View } from '../ui';
import { APP_VERSION, t } from '../link/catalog';
import {
  consumePairingCode,
  cutAtMarker,
  deepLinkHostOrigin,
  ERROR_CONSUME_FALLBACK,
  ERROR_INVALID_JSON,
  ERROR_MISSING_FIELDS,
  ERROR_PASTE,
  formatExpiry,
  formatPayload,
  lookUpPairCode,
  PairingLookupRefused,
  pairCodeFromFragment,
  pairWithHost,
  parsePayloadText,
  payloadProblem,
  prepareWsUrl,
  PairingRefused,
  QR_EXPIRED,
  QR_USED_UP,
  type FetchLike,
  type PairingOutcome,
  type PairingPayload,
} from '../link/pairing';
import { isDesktop } from '../link/desktopBridge';
import { autoReconnectHeld, holdAutoReconnect, releaseAutoReconnect, startupReconnectionIsPending } from '../link/reconnectGate';
import { useSessionStore } from '../link/sessionStore';
import { takePageLinkExchange } from './pageLink';
import { readLocal } from '../link/storage';
import { clearSavedCredentials, getVault, REFRESH_TOKEN_KEY, refreshTokenWasNotKept, WS_URL_KEY } from '../link/vault';
import type { ConnectionState } from '../link/protocol';

const { colors, legacy, fonts, fontWeights } = theme;
// The button's fixed label; its name for assistive technology starts with what it shows, and the
// catalog's description in the user's language follows as a hint.
const PASTE_LABEL = 'Colar da Área de Transferência';

/** The automatic look-up asks the serving host for its code this often, for this long. */
export const LOOKUP_PERIOD_MS = 500;
export const LOOKUP_LIMIT_MS = 20_000;

/** How long the payload's expiry waits while its connection comes up (see useExpiry). */
const EXPIRY_WHILE_BUSY_MS = 300;

export const ERROR_BAD_LINK_HOST = 'Invalid pairing link: host must be an http or https address';

/** A pairing deep link waiting for this screen: its code, and the host it names, if any. */
export interface PairLink {
  code: string;
  host: string | null;
  /** Distinguishes two links with the same code. */
  serial: number;
}

export interface PairingScreenProps {
  onConnect: (hostUrl: string, pairingToken: string) => void;
  pairLink?: PairLink | null;
  /** The screen has taken the pairing link (consumed, refused or cancelled). */
  onPairLinkDone?: () => void;
}

const fetchFn: FetchLike = (input, init) => fetch(input, init);

function pageOrigin(): string | null {
  const origin = typeof location === 'undefined' ? '' : location.origin;
  return origin && origin !== 'null' ? origin : null;
}

/** Whether a host served this page, so that its origin answers the pairing endpoints. */
function servedByHost(): boolean {
  return !isDesktop;
}

function pageIsHttps(): boolean {
  return typeof location !== 'undefined' && location.protocol === 'https:';
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : '';
}

async function readClipboard(): Promise<string> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (!clipboard || typeof clipboard.readText !== 'function') throw new Error('clipboard unavailable');
  return clipboard.readText();
}

function statusLabel(state: ConnectionState): string {
  if (state === 'connected') return 'Conectado';
  if (state === 'connecting') return 'Conectando...';
  if (state === 'reconnecting') return 'Reconectando...';
  return 'Desconectado';
}

function statusColor(state: ConnectionState): string {
  if (state === 'connected') return legacy.greenBright;
  if (state === 'connecting' || state === 'reconnecting') return legacy.orange;
  return legacy.muted;
}

export function PairingScreen(props: PairingScreenProps) {
  const connectionState = useSessionStore((state) => state.connectionState);
  const connected = connectionState === 'connected';

  const [inputText, setInputText] = useState('');
  const [payload, setPayload] = useState<PairingPayload | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [polling, setPolling] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const [linkToConfirm, setLinkToConfirm] = useState<{ code: string; origin: string } | null>(null);
  // The last pairing's token was not kept by the keyring: say why this screen is back.
  const [tokenUnkept] = useState(refreshTokenWasNotKept);
  // The page's own pairing link, exchanged as the page started (see pageLink.ts), for the first
  // pairing screen drawn. A link whose connection came up before that has shown the terminal and
  // is used: a pairing screen drawn after it (the connection ended) starts as one without a link.
  const [pageLink] = useState(() => {
    const taken = takePageLinkExchange();
    return taken && !taken.opened ? taken : null;
  });

  const mounted = useRef(true);
  // Ends the automatic look-up early: a pairing link that arrives meanwhile is the one to use.
  const endLookup = useRef<() => void>(() => {});
  const latest = useRef({ props, payload, inputText, polling });
  latest.current = { props, payload, inputText, polling };

  const showPayload = (received: PairingPayload) => {
    setPayload(received);
    setInputText(formatPayload(received));
    setError(null);
  };

  /** Hands a payload to the shell, unless it lacks what a connection needs. */
  const connectWith = (received: PairingPayload) => {
    const problem = payloadProblem(received);
    if (problem) {
      setError(problem);
      return;
    }
    const url = prepareWsUrl(received.ws_url as string, pageIsHttps(), (line) => console.info(line));
    latest.current.props.onConnect(url, received.pairing_token as string);
  };

  const finishExchange = (outcome: PairingOutcome) => {
    if (outcome.kind !== 'payload') {
      setError(outcome.kind === 'used_up' ? QR_USED_UP : QR_EXPIRED);
      return;
    }
    showPayload(outcome.payload);
    connectWith(outcome.payload);
  };

  /**
   * Shows an exchange of a pairing code through: its payload (connected with, unless `connected`
   * says that was done already), its refusal or its error.
   */
  const followExchange = async (exchange: () => Promise<PairingOutcome>, connected: () => boolean = () => false) => {
    setError(null);
    setBusy(true);
    try {
      const outcome = await exchange();
      if (!mounted.current) return;
      if (outcome.kind === 'payload' && connected()) showPayload(outcome.payload);
      else finishExchange(outcome);
    } catch (failure) {
      console.error('[PairingScreen] Consuming the pairing code failed:', messageOf(failure));
      if (mounted.current) setError(messageOf(failure) || ERROR_CONSUME_FALLBACK);
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const consumeCode = (code: string, origin: string | null = pageOrigin()) =>
    followExchange(() => {
      if (!origin) throw new Error('No window origin available for fetch');
      return consumePairingCode(origin, code, { fetchFn });
    });

  const pairWithServingHost = async () => {
    setError(null);
    setBusy(true);
    try {
      const origin = pageOrigin();
      if (!origin) throw new Error('No window origin');
      const outcome = await pairWithHost(origin, { fetchFn });
      if (mounted.current) finishExchange(outcome);
    } catch (failure) {
      console.error('[PairingScreen] Use this host failed:', messageOf(failure));
      if (mounted.current) setError(messageOf(failure) || ERROR_CONSUME_FALLBACK);
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const paste = async () => {
    let text: string;
    try {
      text = await readClipboard();
    } catch {
      setError(ERROR_PASTE);
      return;
    }
    if (!text) return;
    setError(null);
    const parsed = parsePayloadText(cutAtMarker(text));
    if (parsed) {
      setPayload(parsed);
      setInputText(formatPayload(parsed));
    } else {
      setPayload(null);
      setInputText(text);
    }
  };

  const connect = () => {
    setError(null);
    // The field is read on every press: a payload corrected there after a failed attempt is the
    // one to use, whatever was detected before.
    let value: unknown;
    try {
      value = JSON.parse(cutAtMarker(inputText));
    } catch {
      setError(ERROR_INVALID_JSON);
      return;
    }
    if (typeof value !== 'object' || value === null || Array.isArray(value)) {
      setError(ERROR_MISSING_FIELDS);
      return;
    }
    const chosen = value as PairingPayload;
    setPayload(chosen);
    connectWith(chosen);
  };

  // Mount: clipboard probe, automatic look-up, pairing link; side by side.
  useEffect(() => {
    mounted.current = true;
    let lookupTimer: ReturnType<typeof setTimeout> | undefined;

    void readClipboard()
      .then((text) => {
        if (!mounted.current || !text.includes('PAIRING_JSON:')) return;
        const cut = cutAtMarker(text);
        const parsed = cut ? parsePayloadText(cut) : null;
        if (parsed) showPayload(parsed);
      })
      .catch(() => {
        // A page without clipboard access simply finds nothing there.
      });

    // The page's pairing link is being exchanged already (see pageLink.ts), or is in the address.
    const linkCode = pageLink?.code ?? pairCodeFromFragment(typeof location === 'undefined' ? '' : location.hash);
    // A page opened with a pairing link (or deep link) consumes that code only: looking up the
    // host's current code as well would pair twice and replace the first connection. Inside the
    // desktop window the page comes from the application itself, not from a host: there is no
    // host at its origin to ask, and the user pairs by pasting or by a link instead. With a saved
    // host the start-up reconnection runs: consuming the host's current code as well would open a
    // second connection that replaces it, leave the user's shell behind and use up a code meant
    // for another device.
    const current = latest.current;
    const lookUp =
      servedByHost() &&
      !linkCode &&
      !readLocal(WS_URL_KEY) &&
      !current.props.pairLink &&
      !current.payload &&
      current.inputText === '' &&
      !current.polling;

    if (lookUp) {
      setPolling(true);
      setWaiting(true);
      const started = Date.now();
      let ended = false;
      const stop = () => {
        ended = true;
        if (lookupTimer !== undefined) clearTimeout(lookupTimer);
        setPolling(false);
        setWaiting(false);
      };
      endLookup.current = stop;
      const step = async () => {
        if (ended) return;
        const origin = pageOrigin();
        let code: string | null = null;
        if (origin) {
          try {
            // A request still open when the look-up's time is up is abandoned.
            const remaining = Math.max(1, LOOKUP_LIMIT_MS + 1 - (Date.now() - started));
            code = await lookUpPairCode(origin, { fetchFn, timeoutMs: remaining });
          } catch (failure) {
            // The host is there but has no code to give: asking on would only keep the user waiting.
            if (failure instanceof PairingRefused) {
              if (mounted.current) {
                stop();
                setError(failure.outcome.kind === 'used_up' ? QR_USED_UP : QR_EXPIRED);
              }
              return;
            }
            // A host that keeps its code to its own machine answers the same every time: the
            // instructions show at once instead of a 20 s wait.
            if (failure instanceof PairingLookupRefused) {
              console.warn('[PairingScreen] QR look-up refused:', failure.message);
              if (mounted.current) stop();
              return;
            }
            // The host may not be reachable yet (a tunnel's name still resolving): poll on.
          }
        }
        if (!mounted.current || ended) return;
        if (code) {
          ended = true;
          await consumeCode(code);
          if (mounted.current) stop();
          return;
        }
        if (Date.now() - started > LOOKUP_LIMIT_MS) {
          console.warn('[PairingScreen] QR polling timeout');
          stop();
          return;
        }
        lookupTimer = setTimeout(() => void step(), LOOKUP_PERIOD_MS);
      };
      void step();
    }

    if (pageLink) {
      void followExchange(() => pageLink.outcome, () => pageLink.connected);
    } else if (linkCode) {
      history.replaceState(null, '', location.pathname + location.search);
      void consumeCode(linkCode);
    }

    return () => {
      mounted.current = false;
      if (lookupTimer !== undefined) clearTimeout(lookupTimer);
    };
  }, []);

  // A pairing deep link: consumed at once at the page's origin, or, when it names a host, only
  // after the user has confirmed that host.
  useEffect(() => {
    const link = props.pairLink;
    if (!link) return;
    endLookup.current();
    if (link.host === null) {
      props.onPairLinkDone?.();
      void consumeCode(link.code);
      return;
    }
    const origin = deepLinkHostOrigin(link.host);
    if (!origin) {
      setError(ERROR_BAD_LINK_HOST);
      props.onPairLinkDone?.();
      return;
    }
    setLinkToConfirm({ code: link.code, origin });
  }, [props.pairLink?.serial]);

  const confirmLink = () => {
    const link = linkToConfirm;
    setLinkToConfirm(null);
    props.onPairLinkDone?.();
    if (link) void consumeCode(link.code, link.origin);
  };

  const cancelLink = () => {
    setLinkToConfirm(null);
    props.onPairLinkDone?.();
  };

  // Saved-credential reconnect, whenever the screen is idle and the store disconnected.
  useEffect(() => {
    if (connected || busy) return;
    if (useSessionStore.getState().connectionState !== 'disconnected' || autoReconnectHeld()) return;
    let cancelled = false;
    void (async () => {
      const token = await getVault()
        .get(REFRESH_TOKEN_KEY)
        .catch(() => null);
      const url = readLocal(WS_URL_KEY);
      if (cancelled || !token || !url) return;
      // The shell's start-up attempt uses the same credentials; another path may have connected.
      if (startupReconnectionIsPending() || autoReconnectHeld()) return;
      if (useSessionStore.getState().connectionState !== 'disconnected') return;
      console.info('[PairingScreen] Auto-reconnect with saved refresh token');
      setBusy(true);
      try {
        useSessionStore.getState().connectRefresh(url, token);
      } catch (failure) {
        console.error('[PairingScreen] Auto-reconnect failed:', messageOf(failure));
        await clearSavedCredentials();
      } finally {
        if (mounted.current) setBusy(false);
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [connected, busy]);

  const errorText =
    error === QR_EXPIRED
      ? `${t('qr_expired')} ${t('qr_new_code_hint')}`
      : error === QR_USED_UP
        ? `${t('qr_used_up')} ${t('qr_new_code_hint')}`
        : error;
  // After "Disconnect" (or a take-over left behind) the saved host is offered again.
  const resumable = !connected && connectionState === 'disconnected' && !busy && readLocal(WS_URL_KEY) !== null;
  const resume = () => {
    releaseAutoReconnect();
    void useSessionStore.getState().resume();
  };
  const showSplash = (waiting || busy) && !error;
  const controlsDisabled = busy || connected;
  const connectLabel = busy ? 'Conectando...' : connected ? 'Conectado' : 'Conectar';

  return (
    <View style={styles.screen} testID="pairing-screen">
      <View style={styles.header} accessibilityRole="header" accessibilityLabel={t('pairing.a11y_logo')}>
        <BrandGlyph size={40} />
        <GlowText style={styles.brand}>QU0RVEX</GlowText>
        <Text style={styles.subtitle}>TERMINAL REMOTE</Text>
        <Text style={styles.version}>{APP_VERSION}</Text>
      </View>

      <ScrollView style={styles.scroll} contentContainerStyle={styles.scrollContent}>
        {linkToConfirm && (
          <View style={styles.confirmBox} accessibilityRole="alert" testID="pair-link-confirm">
            <Text style={styles.payloadTitle}>Link de Pareamento</Text>
            <Text style={styles.confirmText}>Parear com este Host?</Text>
            <Text style={styles.confirmHost}>{linkToConfirm.origin}</Text>
            <Text style={styles.confirmHint}>Confirme apenas se este endereco e o seu Host.</Text>
            <View style={styles.buttonRow}>
              <Pressable style={[styles.button, styles.secondaryButton, styles.rowButton]} onPress={cancelLink}>
                <Text style={styles.secondaryButtonText}>Cancelar</Text>
              </Pressable>
              <Pressable
                style={[styles.button, styles.primaryButton, styles.rowButton, busy && styles.disabled]}
                disabled={busy}
                onPress={confirmLink}
              >
                <Text style={styles.primaryButtonText}>Parear</Text>
              </Pressable>
            </View>
          </View>
        )}

        {showSplash && (
          <View
            style={styles.splash}
            accessibilityRole="progressbar"
            accessibilityLabel={t('pairing.a11y_spinner')}
            testID="pairing-splash"
          >
            <Spinner size="large" color={colors.neon} />
            <Text style={styles.splashText}>{waiting ? t('waiting_dns') : t('connecting_host')}</Text>
          </View>
        )}

        {error && !busy && !waiting && (
          <View style={styles.errorBox} accessibilityRole="alert" testID="pairing-error-top">
            <Text style={styles.errorText}>{errorText}</Text>
            {(error === QR_EXPIRED || error === QR_USED_UP) && (
              <Pressable
                style={[styles.button, styles.primaryButton, styles.newQrButton, busy && styles.disabled]}
                disabled={busy}
                onPress={() => void pairWithServingHost()}
              >
                <Text style={styles.primaryButtonText}>{t('new_qr')}</Text>
              </Pressable>
            )}
          </View>
        )}

        {resumable && (
          <Pressable
            style={[styles.button, styles.primaryButton, styles.newQrButton]}
            onPress={resume}
            testID="resume-saved-host"
          >
            <Text style={styles.primaryButtonText}>{t('connection.resume')}</Text>
          </Pressable>
        )}

        {tokenUnkept && !busy && !waiting && (
          <View style={styles.noticeBox} accessibilityRole="alert" testID="pairing-keyring-notice">
            <Text style={styles.noticeText}>{t('pairing.keyring_unkept')}</Text>
          </View>
        )}

        {!error && !busy && !waiting && (
          <View style={styles.infoBox} accessibilityLabel={t('pairing.a11y_info_section')} testID="pairing-info">
            <Text style={styles.infoTitle}>{t('pairing.info_title')}</Text>
            <Text style={styles.infoLine}>{t('pairing.info_1')}</Text>
            <Text style={styles.infoLine}>{t('pairing.info_2')}</Text>
            <Text style={styles.infoLine}>{t('pairing.info_3')}</Text>
            <Text style={styles.infoLine}>{t('pairing.info_4')}</Text>
          </View>
        )}

        {payload && <PayloadBox payload={payload} busy={connectionState === 'connecting' || connected} />}

        <Text style={styles.label}>Payload JSON de Pareamento:</Text>
        <TextInput
          style={styles.input}
          multiline
          numberOfLines={6}
          value={inputText}
          onChangeText={setInputText}
          editable={!connected}
          placeholder={'{"host_id":"...","ws_url":"ws://...","pairing_token":"...","host_public_key":"..."}'}
          placeholderTextColor={legacy.placeholder}
          autoCapitalize="none"
          autoCorrect={false}
          spellCheck={false}
          accessibilityLabel={t('pairing.a11y_json_input')}
        />

        <View style={styles.buttonRow}>
          <Pressable
            style={[styles.button, styles.secondaryButton, styles.rowButton, controlsDisabled && styles.disabled]}
            disabled={controlsDisabled}
            onPress={() => void paste()}
            accessibilityLabel={PASTE_LABEL}
            accessibilityHint={t('pairing.a11y_paste_button')}
          >
            <Text style={styles.secondaryButtonText}>{PASTE_LABEL}</Text>
          </Pressable>
          <Pressable
            style={[styles.button, styles.primaryButton, styles.rowButton, controlsDisabled && styles.disabled]}
            disabled={controlsDisabled}
            onPress={connect}
            accessibilityLabel={connectLabel}
            accessibilityHint={t('pairing.a11y_connect_button')}
          >
            <Text style={styles.primaryButtonText}>{connectLabel}</Text>
          </Pressable>
        </View>

        {servedByHost() && (
          <Pressable
            style={[styles.button, styles.useHostButton, controlsDisabled && styles.disabled]}
            disabled={controlsDisabled}
            onPress={() => void pairWithServingHost()}
            accessibilityLabel={t('pairing.a11y_use_host_button')}
          >
            <Text style={styles.useHostText}>{t('use_host')}</Text>
          </Pressable>
        )}

        {error && (
          <View style={styles.errorBox} testID="pairing-error-bottom">
            <Text style={styles.errorText}>{errorText}</Text>
          </View>
        )}

        <View
          style={styles.statusBox}
          accessibilityLabel={t('pairing.a11y_status', { status: statusLabel(connectionState) })}
        >
          <Text style={styles.statusTitle}>Status da Conexão:</Text>
          <View style={styles.statusRow}>
            <View style={[styles.statusDot, { backgroundColor: statusColor(connectionState) }]} />
            <Text style={styles.statusText}>{statusLabel(connectionState)}</Text>
          </View>
        </View>

        {connected && (
          <Pressable
            style={[styles.button, styles.disconnectButton]}
            onPress={() => {
              holdAutoReconnect();
              useSessionStore.getState().disconnect();
            }}
            accessibilityLabel={t('pairing.a11y_disconnect_button')}
          >
            <Text style={styles.disconnectText}>Desconectar</Text>
          </Pressable>
        )}
      </ScrollView>
    </View>
  );
}

/**
 * The payload's expiry as a local time of day. The page's first time of day in its locale loads
 * the locale's date formats, ~14 ms of the page's thread: while a connection comes up or has just
 * come up (a pairing link's, whose terminal then takes the screen) the row shows a moment later,
 * or never once the screen has gone.
 */
function useExpiry(expiresAt: unknown, busy: boolean): string | null {
  const [later, setLater] = useState<string | null>(null);
  useEffect(() => {
    if (!busy) return;
    const timer = setTimeout(() => setLater(formatExpiry(expiresAt)), EXPIRY_WHILE_BUSY_MS);
    return () => clearTimeout(timer);
  }, [busy, expiresAt]);
  return busy ? later : formatExpiry(expiresAt);
}

function PayloadBox({ payload, busy }: { payload: PairingPayload; busy: boolean }) {
  const token = typeof payload.pairing_token === 'string' ? payload.pairing_token : '';
  const publicKey = typeof payload.host_public_key === 'string' ? payload.host_public_key : '';
  const expiry = useExpiry(payload.expires_at, busy);
  return (
    <View style={styles.payloadBox} accessibilityLabel={t('pairing.a11y_payload_section')} testID="pairing-payload">
      <Text style={styles.payloadTitle}>Pareamento Detectado</Text>
      <PayloadRow label="Host ID:" value={String(payload.host_id ?? '')} />
      <PayloadRow label="WS URL:" value={String(payload.ws_url ?? '')} oneLine />
      <PayloadRow label="Token:" value={`${token.slice(0, 20)}...`} />
      {publicKey && <PayloadRow label="PubKey:" value={`${publicKey.slice(0, 30)}...`} />}
      {expiry && <PayloadRow label="Expira:" value={expiry} />}
    </View>
  );
}

function PayloadRow(props: { label: string; value: string; oneLine?: boolean }) {
  return (
    <View style={styles.payloadRow}>
      <Text style={styles.payloadLabel}>{props.label}</Text>
      <Text style={styles.payloadValue} numberOfLines={props.oneLine ? 1 : undefined}>
        {props.value}
      </Text>
    </View>
  );
}

const button = {
  minHeight: 44,
  paddingVertical: 14,
  paddingHorizontal: 12,
  borderRadius: 8,
  alignItems: 'center',
  justifyContent: 'center',
} as const;

const buttonText = { fontSize: 16, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono, textAlign: 'center' } as const;

const box = { borderRadius: 8, padding: 12, marginBottom: 16, borderWidth: 1, borderStyle: 'solid' } as const;

const styles = StyleSheet.create({
  screen: { flex: 1, minHeight: 0, width: '100%' },
  header: {
    alignItems: 'center',
    gap: 6,
    paddingVertical: 32,
    borderBottomWidth: 1,
    borderBottomStyle: 'solid',
    borderBottomColor: legacy.borderBrand,
  },
  brand: {
    fontSize: 32,
    fontWeight: 'bold',
    fontFamily: fonts.mono,
    textTransform: 'uppercase',
    letterSpacing: -1,
    color: colors.neon,
  },
  subtitle: { fontSize: 10, letterSpacing: 2, textTransform: 'uppercase', color: legacy.textSecondary, fontFamily: fonts.mono },
  version: { fontSize: 10, fontFamily: fonts.mono, color: legacy.mutedBrand },
  scroll: { flex: 1, minHeight: 0 },
  scrollContent: { padding: 16, paddingBottom: 32 },
  splash: { alignItems: 'center', gap: 16, paddingVertical: 32 },
  splashText: { fontSize: 16, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono, color: colors.neon },
  errorBox: { ...box, backgroundColor: legacy.redSurface, borderColor: legacy.redBorder, gap: 12 },
  errorText: { fontSize: 13, color: legacy.red, fontFamily: fonts.mono },
  newQrButton: { alignSelf: 'stretch' },
  infoBox: { ...box, backgroundColor: legacy.surface, borderColor: legacy.border, gap: 6 },
  noticeBox: { ...box, backgroundColor: legacy.surface, borderColor: colors.amber },
  noticeText: { fontSize: 12, color: legacy.textBright, fontFamily: fonts.mono },
  infoTitle: { fontSize: 14, fontWeight: fontWeights.semiBold, color: legacy.textBright, fontFamily: fonts.mono },
  infoLine: { fontSize: 12, color: legacy.textSecondary, fontFamily: fonts.mono },
  payloadBox: { ...box, backgroundColor: legacy.surface, borderColor: colors.neon, gap: 6 },
  payloadTitle: { fontSize: 14, fontWeight: fontWeights.semiBold, color: colors.neon, fontFamily: fonts.mono },
  payloadRow: { flexDirection: 'row', gap: 8, minWidth: 0 },
  payloadLabel: { fontSize: 12, color: legacy.muted, fontFamily: fonts.mono, flexShrink: 0 },
  payloadValue: { fontSize: 12, color: legacy.textBright, fontFamily: fonts.mono, flex: 1, minWidth: 0, wordBreak: 'break-all' },
  confirmBox: { ...box, backgroundColor: legacy.blueSurface, borderColor: legacy.blue, gap: 8 },
  confirmText: { fontSize: 13, color: legacy.textBright, fontFamily: fonts.mono },
  confirmHost: { fontSize: 14, fontWeight: fontWeights.semiBold, color: colors.neon, fontFamily: fonts.mono, wordBreak: 'break-all' },
  confirmHint: { fontSize: 11, color: legacy.mutedBrand, fontFamily: fonts.mono },
  label: { fontSize: 13, color: legacy.textSecondary, fontFamily: fonts.mono, marginBottom: 8 },
  input: {
    fontSize: 12,
    fontFamily: fonts.mono,
    minHeight: 150,
    padding: 10,
    borderRadius: 8,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    backgroundColor: legacy.bgCanvas,
    color: legacy.textBright,
    marginBottom: 12,
    resize: 'vertical',
  },
  buttonRow: { flexDirection: 'row', gap: 12, marginBottom: 12 },
  rowButton: { flex: 1 },
  button,
  primaryButton: { backgroundColor: colors.neon },
  primaryButtonText: { ...buttonText, color: colors.bg },
  secondaryButton: { backgroundColor: legacy.surfaceRaised, borderWidth: 1, borderStyle: 'solid', borderColor: legacy.border },
  secondaryButtonText: { ...buttonText, color: legacy.textBright },
  useHostButton: { backgroundColor: legacy.purple, marginBottom: 16 },
  useHostText: { ...buttonText, color: legacy.white },
  disabled: { opacity: 0.5, cursor: 'default' },
  statusBox: { ...box, backgroundColor: legacy.surface, borderColor: legacy.border, gap: 8 },
  statusTitle: { fontSize: 13, color: legacy.textSecondary, fontFamily: fonts.mono },
  statusRow: { flexDirection: 'row', alignItems: 'center', gap: 8 },
  statusDot: { width: 10, height: 10, borderRadius: 5 },
  statusText: { fontSize: 14, color: legacy.textBright, fontFamily: fonts.mono },
  disconnectButton: { backgroundColor: legacy.redBtn },
  disconnectText: { ...buttonText, color: legacy.white },
});
