// Fleet: every session the host runs, refreshed every 10 seconds, a dialog that asks the host to
// start a new agent session in a directory, and a confirmed way to end a session.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { t } from '../link/catalog';
import { useSessionStore } from '../link/sessionStore';
import { theme } from '../theme';
import { Modal, Pressable, ScrollView, StyleSheet, Text, TextInput, View } from '../ui';
import { fleetStatusColor } from './colors';
import { formatMilliseconds } from './format';
import {
  closeAnswer,
  closeSessionMessage,
  EMPTY_LIST_GRACE_MS,
  POLL_PERIOD_MS,
  readFleetSessions,
  sessionIcon,
  sessionTitle,
  spawnMessage,
  uptimeMs,
  type FleetSession,
} from './fleet';
import { useHostRequest, useLoadingEnd } from './hooks';
import { hasColourEmoji } from './emoji';
import { AgentIcon, color, consoleStyles, ConsoleHeader, EmptyBox, ErrorBox, LoadingScreen, useGrowingList } from './parts';

const { legacy, fonts, colors } = theme;

export interface FleetScreenProps {
  onBack: () => void;
  /** Shows session `id` in the terminal; without it a card's pill only logs the request. */
  onReattach?: (sessionId: string) => void;
}

/**
 * How long the new-session dialog waits for the host's answer to a `spawn` (a fresh
 * `sessions_list`, or an `error` with the reason) before it closes anyway: an older host may
 * answer nothing.
 */
export const SPAWN_ANSWER_LIMIT_MS = 10_000;

/**
 * How long the close confirmation waits for the host's answer to `close_session` before it says
 * the host did not answer (an older host, or a lost connection).
 */
export const CLOSE_ANSWER_LIMIT_MS = 10_000;

/** The session the close confirmation asks about. */
interface CloseTarget {
  session: FleetSession;
  current: boolean;
}

/** The host's answer to a fleet `spawn`: "ok", the text of its refusal, or null for neither. */
export function spawnAnswer(message: unknown): 'ok' | { error: string } | null {
  if (message === null || typeof message !== 'object') return null;
  const record = message as { type?: unknown; code?: unknown; message?: unknown };
  if (record.type === 'sessions_list') return 'ok';
  if (record.type !== 'error') return null;
  // Replies to the console screens' own requests are not the spawn's.
  if (record.code === 'LIFE_DATA_UNAVAILABLE' || record.code === 'RATE_LIMITED' || record.code === 'WORKSPACES_UNAVAILABLE') return null;
  const text = typeof record.message === 'string' && record.message !== '' ? record.message : String(record.code ?? '');
  return { error: text };
}

export function FleetScreen(props: FleetScreenProps) {
  const connectionState = useSessionStore((state) => state.connectionState);
  const currentSessionId = useSessionStore((state) => state.currentSessionId);
  const fleetSessions = useSessionStore((state) => state.fleetSessions);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [cwd, setCwd] = useState('');
  const [cli, setCli] = useState('kimi');
  const [dialogError, setDialogError] = useState<string | null>(null);
  const [spawning, setSpawning] = useState(false);
  const attachUnsupported = useSessionStore((state) => state.attachUnsupported);
  const connected = connectionState === 'connected';
  const waitForSpawn = useRef<(() => void) | null>(null);
  const [closeTarget, setCloseTarget] = useState<CloseTarget | null>(null);
  const [closePending, setClosePending] = useState(false);
  const [closeError, setCloseError] = useState<string | null>(null);
  const waitForClose = useRef<(() => void) | null>(null);
  const cancelCloseButton = useRef<HTMLDivElement>(null);
  // The close control that opened the confirmation takes the focus back when it is cancelled.
  const focusBeforeClose = useRef<HTMLElement | null>(null);
  useEffect(
    () => () => {
      waitForSpawn.current?.();
      waitForClose.current?.();
    },
    [],
  );
  // The safe choice has the focus: Enter or Space on a freshly opened confirmation keeps the session.
  useLayoutEffect(() => {
    if (closeTarget !== null) cancelCloseButton.current?.focus();
  }, [closeTarget]);

  useHostRequest({ type: 'list_sessions' }, POLL_PERIOD_MS, connectionState, { setLoading, setError });

  const sessions = useMemo(() => readFleetSessions(fleetSessions), [fleetSessions]);
  useLoadingEnd(fleetSessions, sessions.length > 0, connected, EMPTY_LIST_GRACE_MS, () => setLoading(false));
  const { count, sentinel } = useGrowingList(sessions.length);

  const closeDialog = () => {
    waitForSpawn.current?.();
    setSpawning(false);
    setDialogError(null);
    setDialogOpen(false);
  };

  const spawned = () => {
    closeDialog();
    setCwd('');
  };

  // The dialog stays open until the host answers, so that a refusal ("directory not found",
  // "unknown agent") shows where the user typed, with the host's own words.
  const confirmSpawn = () => {
    if (spawning) return;
    if (cwd.trim() === '') {
      setDialogError(t('fleet.error_empty_cwd'));
      return;
    }
    const store = useSessionStore.getState();
    const transport = store.wsManager;
    if (!transport?.isConnected()) {
      spawned();
      return;
    }
    setDialogError(null);
    setSpawning(true);
    waitForSpawn.current?.();
    const removeListener = store.addGenericListener((message) => {
      const answer = spawnAnswer(message);
      if (answer === null) return;
      if (answer === 'ok') {
        spawned();
        return;
      }
      console.warn('[FleetScreen] Spawn refused:', answer.error);
      waitForSpawn.current?.();
      setSpawning(false);
      setDialogError(answer.error);
    });
    const timer = setTimeout(spawned, SPAWN_ANSWER_LIMIT_MS);
    waitForSpawn.current = () => {
      removeListener();
      clearTimeout(timer);
      waitForSpawn.current = null;
    };
    transport.sendProtocol(spawnMessage(cwd, cli));
  };

  const askClose = (session: FleetSession, current: boolean) => {
    focusBeforeClose.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setCloseError(null);
    setClosePending(false);
    setCloseTarget({ session, current });
  };

  const endClose = (restoreFocus: boolean) => {
    waitForClose.current?.();
    setClosePending(false);
    setCloseError(null);
    setCloseTarget(null);
    const previous = focusBeforeClose.current;
    focusBeforeClose.current = null;
    if (restoreFocus && previous?.isConnected) previous.focus();
  };

  // The confirmation stays open until the host answers: the row goes once a `sessions_list`
  // no longer holds the session, and a refusal shows in the host's own words where the user acted.
  const confirmClose = () => {
    if (closeTarget === null || closePending) return;
    const store = useSessionStore.getState();
    if (!store.wsManager?.isConnected() || !store.authenticated) {
      setCloseError(t('keys.no_connection'));
      return;
    }
    const sessionId = closeTarget.session.id;
    setCloseError(null);
    setClosePending(true);
    waitForClose.current?.();
    const stopWaiting = (error: string) => {
      waitForClose.current?.();
      setClosePending(false);
      setCloseError(error);
    };
    const removeListener = store.addGenericListener((message) => {
      const answer = closeAnswer(message, sessionId);
      if (answer === null) return;
      if (answer === 'closed') {
        console.info('[FleetScreen] Session closed:', sessionId);
        endClose(false);
        return;
      }
      console.warn('[FleetScreen] Close refused:', answer.error);
      stopWaiting(answer.error);
    });
    const timer = setTimeout(() => stopWaiting(t('fleet.close_no_answer')), CLOSE_ANSWER_LIMIT_MS);
    waitForClose.current = () => {
      removeListener();
      clearTimeout(timer);
      waitForClose.current = null;
    };
    console.info('[FleetScreen] Close requested for:', sessionId);
    store.sendMessage(closeSessionMessage(sessionId));
  };

  // The dialogs stay mounted through the loading view of each poll, so a confirmation or a
  // half-typed directory neither flickers away nor loses the focus every 10 seconds.
  const dialogs = (
    <>
      <Modal
        visible={dialogOpen}
        animationType="slide"
        backdropColor={legacy.overlay}
        onBackdropPress={closeDialog}
        onRequestClose={closeDialog}
        contentStyle={styles.dialog}
        accessibilityLabel={t('fleet_spawn_new')}
      >
        <Text style={styles.dialogTitle}>{t('fleet_spawn_new')}</Text>
        <Text style={styles.label}>{t('fleet.cwd')}</Text>
        <TextInput
          style={styles.input}
          value={cwd}
          onChangeText={setCwd}
          placeholder={t('fleet.cwd_placeholder')}
          placeholderTextColor={legacy.placeholder}
          autoCapitalize="none"
          autoCorrect={false}
          accessibilityLabel={t('fleet.cwd')}
          onSubmitEditing={confirmSpawn}
        />
        <Text style={styles.label}>{t('fleet.cli')}</Text>
        <TextInput
          style={styles.input}
          value={cli}
          onChangeText={setCli}
          placeholder="kimi"
          placeholderTextColor={legacy.placeholder}
          autoCapitalize="none"
          autoCorrect={false}
          accessibilityLabel={t('fleet.cli')}
          onSubmitEditing={confirmSpawn}
        />
        {dialogError !== null && (
          <View style={styles.dialogError} accessibilityRole="alert" testID="spawn-error">
            <Text style={styles.dialogErrorText}>{dialogError}</Text>
          </View>
        )}
        <View style={styles.dialogButtons}>
          <Pressable style={[styles.dialogButton, styles.cancelButton]} onPress={closeDialog}>
            <Text style={styles.cancelText}>{t('fleet.cancel')}</Text>
          </Pressable>
          <Pressable
            style={[styles.dialogButton, styles.confirmButton, spawning && styles.confirmPending]}
            onPress={confirmSpawn}
            accessibilityLabel={t('fleet_spawn_new')}
            accessibilityState={{ busy: spawning }}
          >
            <Text style={styles.confirmText}>{spawning ? '...' : t('fleet_spawn_new')}</Text>
          </Pressable>
        </View>
      </Modal>
      <Modal
        visible={closeTarget !== null}
        animationType="fade"
        backdropColor={legacy.overlay}
        onBackdropPress={() => endClose(true)}
        onRequestClose={() => endClose(true)}
        contentStyle={[styles.dialog, styles.closeDialog]}
        accessibilityLabel={t('fleet.close_title')}
      >
        {closeTarget !== null && (
          <>
            <Text style={styles.closeTitle} accessibilityRole="header">
              {t('fleet.close_title')}
            </Text>
            <View style={styles.closeSession}>
              <Text style={styles.closeSessionTitle} numberOfLines={1}>
                {hasColourEmoji() ? `${sessionIcon(closeTarget.session)} ${sessionTitle(closeTarget.session)}` : sessionTitle(closeTarget.session)}
              </Text>
              {closeTarget.session.cwd !== undefined && (
                <Text style={styles.cwd} numberOfLines={1}>
                  {closeTarget.session.cwd}
                </Text>
              )}
            </View>
            <Text style={styles.closeBody}>{t('fleet.close_body')}</Text>
            {closeTarget.current && <Text style={styles.closeBody}>{t('fleet.close_current')}</Text>}
            {closeError !== null && (
              <View style={styles.dialogError} accessibilityRole="alert" testID="close-error">
                <Text style={styles.dialogErrorText}>{closeError}</Text>
              </View>
            )}
            <View style={styles.dialogButtons}>
              <Pressable ref={cancelCloseButton} style={[styles.dialogButton, styles.cancelButton]} onPress={() => endClose(true)}>
                <Text style={styles.cancelText}>{t('fleet.cancel')}</Text>
              </Pressable>
              <Pressable
                style={[styles.dialogButton, styles.dangerButton, closePending && styles.confirmPending]}
                onPress={confirmClose}
                accessibilityLabel={t('fleet.close_confirm')}
                accessibilityState={{ busy: closePending }}
              >
                <Text style={styles.confirmText}>{closePending ? t('fleet.closing') : t('fleet.close_confirm')}</Text>
              </Pressable>
            </View>
          </>
        )}
      </Modal>
    </>
  );

  if (loading) {
    return (
      <>
        <LoadingScreen title={t('fleet_title')} text={t('fleet.loading')} onBack={props.onBack} />
        {dialogs}
      </>
    );
  }

  const now = Date.now();
  return (
    <View style={consoleStyles.screen}>
      <ConsoleHeader
        title={t('fleet_title')}
        backLabel={t('back')}
        onBack={props.onBack}
        right={
          <Pressable
            style={styles.plusButton}
            onPress={() => {
              setDialogError(null);
              setDialogOpen(true);
            }}
            accessibilityLabel={t('fleet_spawn_new')}
          >
            <Text style={styles.plusText}>+</Text>
          </Pressable>
        }
      />
      <ScrollView style={consoleStyles.scroll} contentContainerStyle={consoleStyles.scrollContent}>
        {error !== null && <ErrorBox text={error} />}
        {sessions.length === 0 && error === null && <EmptyBox text={t('fleet_empty')} />}
        {sessions.slice(0, count).map((session, index) => (
          <SessionCard
            key={index}
            session={session}
            current={session.id !== '' && session.id === currentSessionId}
            now={now}
            reattachable={!attachUnsupported}
            onReattach={props.onReattach}
            onClose={askClose}
          />
        ))}
        {sentinel}
      </ScrollView>
      {dialogs}
    </View>
  );
}

interface SessionCardProps {
  session: FleetSession;
  current: boolean;
  now: number;
  /** False once the host has shown it cannot attach another session to this connection. */
  reattachable: boolean;
  onReattach?: (id: string) => void;
  /** Asks to end the session (the screen confirms first). */
  onClose: (session: FleetSession, current: boolean) => void;
}

function SessionCard(props: SessionCardProps) {
  const { session, current, now, onReattach } = props;
  const reattach = () => {
    if (!useSessionStore.getState().wsManager?.isConnected()) return;
    console.info('[FleetScreen] Reattach requested for:', session.id);
    if (!current && props.reattachable && session.id !== '') onReattach?.(session.id);
  };
  // The pill promises a reattach; a host that cannot attach another session gets no pill.
  const pill = current ? t('fleet.current') : props.reattachable ? t('fleet_reattach') : null;
  // The close control sits beside the card's own press area, not inside it: one control never
  // holds another, for pointers and for screen readers alike.
  return (
    <View style={[styles.card, current && styles.cardCurrent]} testID="fleet-card">
      <Pressable style={[styles.cardMain, styles.cardRow]} onPress={reattach}>
        <View style={styles.iconColumn}>
          <AgentIcon agent={session.agent} size={24} decorative />
        </View>
        <View style={styles.cardBody}>
          <View style={styles.titleRow}>
            <Text style={styles.cardTitle} numberOfLines={1}>
              {sessionTitle(session)}
            </Text>
            <View
              style={[styles.statusDot, { backgroundColor: color(fleetStatusColor(session.status)) }]}
              accessibilityLabel={session.status}
              className="fleet-status-dot"
            />
          </View>
          {session.cwd !== undefined && (
            <Text style={styles.cwd} numberOfLines={1}>
              {session.cwd}
            </Text>
          )}
          <Text style={styles.times} numberOfLines={1}>
            {`${t('fleet.uptime')} ${formatMilliseconds(uptimeMs(session, now))}  ${t('fleet.idle')} ${formatMilliseconds(session.idle_ms)}`}
          </Text>
        </View>
        {pill !== null && (
          <View style={styles.pill}>
            <Text style={styles.pillText}>{pill}</Text>
          </View>
        )}
      </Pressable>
      {session.id !== '' && (
        <Pressable
          style={({ pressed }) => [styles.closeButton, pressed && styles.closeButtonPressed]}
          onPress={() => props.onClose(session, current)}
          accessibilityLabel={t('fleet.close_a11y', { title: sessionTitle(session) })}
          className="fleet-close"
        >
          <Text style={styles.closeGlyph} accessibilityElementsHidden>
            {'\u00D7'}
          </Text>
        </Pressable>
      )}
    </View>
  );
}

const styles = StyleSheet.create({
  plusButton: {
    width: 44,
    height: 44,
    marginLeft: 36,
    borderRadius: 8,
    backgroundColor: legacy.green,
    alignItems: 'center',
    justifyContent: 'center',
  },
  plusText: { color: legacy.white, fontSize: 24, fontWeight: 'bold', fontFamily: fonts.mono, lineHeight: '24px' },
  card: {
    backgroundColor: legacy.surface,
    borderRadius: 8,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    marginBottom: 12,
    flexDirection: 'row',
    alignItems: 'stretch',
  },
  cardCurrent: { borderWidth: 2, borderColor: legacy.green },
  cardMain: { flex: 1, flexShrink: 1, minWidth: 0, padding: 16, paddingRight: 12 },
  closeButton: {
    width: 44,
    minHeight: 44,
    alignItems: 'center',
    justifyContent: 'center',
    borderLeftWidth: 1,
    borderLeftStyle: 'solid',
    borderLeftColor: legacy.border,
    borderTopRightRadius: 7,
    borderBottomRightRadius: 7,
  },
  closeButtonPressed: { backgroundColor: legacy.redSurface },
  closeGlyph: { color: legacy.muted, fontSize: 22, fontFamily: fonts.mono, lineHeight: '22px' },
  cardRow: { flexDirection: 'row', alignItems: 'center', gap: 8 },
  iconColumn: { width: 44, alignItems: 'center' },
  icon: { fontSize: 24 },
  cardBody: { flex: 1, flexShrink: 1, gap: 4 },
  titleRow: { flexDirection: 'row', alignItems: 'center', justifyContent: 'space-between', gap: 8 },
  cardTitle: { color: legacy.textWhite, fontFamily: fonts.mono, fontSize: 14, fontWeight: '600', flexShrink: 1 },
  statusDot: { width: 8, height: 8, borderRadius: 4 },
  // Muted rather than the placeholder grey, which is too faint to read on the card.
  cwd: { fontFamily: fonts.mono, fontSize: 11, color: legacy.muted },
  times: { fontFamily: fonts.mono, fontSize: 10, color: legacy.muted },
  pill: { backgroundColor: legacy.green, borderRadius: 12, paddingHorizontal: 10, paddingVertical: 4 },
  pillText: { color: legacy.white, fontSize: 12, fontWeight: '600', fontFamily: fonts.mono },
  dialog: {
    backgroundColor: legacy.surfaceBrand,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.borderBrand,
    borderRadius: 12,
    width: '85%',
    maxHeight: '70%',
    padding: 20,
    alignItems: 'stretch',
    justifyContent: 'flex-start',
    overflowY: 'auto',
  },
  dialogTitle: {
    color: colors.neon,
    fontFamily: fonts.mono,
    fontSize: 16,
    fontWeight: 'bold',
    marginBottom: 16,
    textAlign: 'center',
  },
  label: { color: legacy.muted, fontFamily: fonts.mono, fontSize: 12, marginBottom: 6 },
  input: {
    backgroundColor: legacy.bgCanvas,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    borderRadius: 8,
    color: legacy.textBright,
    fontFamily: fonts.mono,
    fontSize: 13,
    padding: 10,
    marginBottom: 14,
  },
  dialogButtons: { flexDirection: 'row', gap: 12, marginTop: 4 },
  dialogButton: { flex: 1, borderRadius: 8, paddingVertical: 12, alignItems: 'center' },
  cancelButton: { backgroundColor: legacy.surfaceRaised, borderWidth: 1, borderStyle: 'solid', borderColor: legacy.border },
  confirmButton: { backgroundColor: legacy.green },
  dangerButton: { backgroundColor: legacy.redBtn },
  closeDialog: { maxWidth: 420 },
  closeTitle: { color: legacy.textWhite, fontFamily: fonts.mono, fontSize: 16, fontWeight: 'bold', marginBottom: 12 },
  closeSession: {
    backgroundColor: legacy.bgCanvas,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    borderRadius: 8,
    padding: 10,
    gap: 4,
    marginBottom: 12,
  },
  closeSessionTitle: { color: legacy.textBright, fontFamily: fonts.mono, fontSize: 13, fontWeight: '600' },
  closeBody: { color: legacy.textSecondary, fontFamily: fonts.mono, fontSize: 12, lineHeight: '18px', marginBottom: 12 },
  cancelText: { color: legacy.muted, fontFamily: fonts.mono, fontSize: 13 },
  confirmText: { color: legacy.white, fontFamily: fonts.mono, fontSize: 13, fontWeight: '600' },
  confirmPending: { opacity: 0.7 },
  dialogError: {
    backgroundColor: legacy.redSurface,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.redBorder,
    borderRadius: 8,
    padding: 10,
    marginBottom: 14,
  },
  dialogErrorText: { color: legacy.red, fontFamily: fonts.mono, fontSize: 12 },
});
