// Fleet: every session the host runs, refreshed every 10 seconds, and a dialog that asks the
// host to start a new agent session in a directory.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { t } from '../link/catalog';
import { useSessionStore } from '../link/sessionStore';
import { theme } from '../theme';
import { Modal, Pressable, ScrollView, StyleSheet, Text, TextInput, View } from '../ui';
import { fleetStatusColor } from './colors';
import { formatMilliseconds } from './format';
import {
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
import { color, consoleStyles, ConsoleHeader, EmptyBox, ErrorBox, LoadingScreen, useGrowingList } from './parts';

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
  useEffect(() => () => waitForSpawn.current?.(), []);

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

  if (loading) return <LoadingScreen title={t('fleet_title')} text={t('fleet.loading')} onBack={props.onBack} />;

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
          />
        ))}
        {sentinel}
      </ScrollView>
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
  return (
    <Pressable style={[styles.card, current && styles.cardCurrent]} onPress={reattach} accessibilityLabel={sessionTitle(session)}>
      <View style={styles.cardRow}>
        <View style={styles.iconColumn}>
          <Text style={styles.icon} accessibilityRole="image">
            {sessionIcon(session)}
          </Text>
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
      </View>
    </Pressable>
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
    padding: 16,
    marginBottom: 12,
  },
  cardCurrent: { borderWidth: 2, borderColor: legacy.green },
  cardRow: { flexDirection: 'row', alignItems: 'center', gap: 8 },
  iconColumn: { width: 44, alignItems: 'center' },
  icon: { fontSize: 24 },
  cardBody: { flex: 1, flexShrink: 1, gap: 4 },
  titleRow: { flexDirection: 'row', alignItems: 'center', justifyContent: 'space-between', gap: 8 },
  cardTitle: { color: legacy.textWhite, fontFamily: fonts.mono, fontSize: 14, fontWeight: '600', flexShrink: 1 },
  statusDot: { width: 8, height: 8, borderRadius: 4 },
  cwd: { fontFamily: fonts.mono, fontSize: 11, color: legacy.placeholder },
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
