// Cockpit: four terminal panels filled from the host's fleet, above a paged timeline of the
// selected session's agent events that the host answers fifty at a time.
import { memo } from '../ui/kit';
import { useCallback, useEffect, useMemo } from 'preact/hooks';
import { t } from '../link/catalog';
import { useSessionStore } from '../link/sessionStore';
import { TerminalRenderer } from '../terminal/TerminalRenderer';
import { theme } from '../theme';
import { Pressable, ScrollView, StyleSheet, Text, View } from '../ui';
import { cockpitStore, PANEL_COUNT, TIMELINE_PAGE_SIZE, useCockpitStore, type CockpitPanel } from './cockpitStore';
import { panelStatusColor, timelineTypeColor } from './colors';
import { POLL_PERIOD_MS } from './fleet';
import { useHostReady, usePoll } from './hooks';
import { color, useGrowingList } from './parts';
import {
  eventPreview,
  eventTime,
  hasPager,
  isActivePanel,
  nextPageOffset,
  pageCountText,
  pagerProgress,
  panelsFromFleet,
  panelStatusText,
  panelTitle,
  previousPageOffset,
  readTimelineReply,
  samePanels,
  sessionChips,
  timelineQuery,
} from './timeline';

const { colors, legacy, fonts } = theme;

// The grid and the timeline are sized from the window height measured once at start-up.
const START_HEIGHT = typeof window === 'undefined' ? 800 : window.innerHeight;

export interface CockpitScreenProps {
  onBack?: () => void;
}

function selectSession(id: string): void {
  const state = cockpitStore.getState();
  if (state.selectedSessionId === id) return;
  state.setSelectedSessionId(id);
  // The previous session's page must not show under the new chip while its own is on the way.
  state.setTimelineEvents([], 0);
}

export function CockpitScreen(props: CockpitScreenProps) {
  const ready = useHostReady();
  const fleetSessions = useSessionStore((state) => state.fleetSessions);
  const panels = useCockpitStore((state) => state.panels);
  const selectedSessionId = useCockpitStore((state) => state.selectedSessionId);
  const timelineOffset = useCockpitStore((state) => state.timelineOffset);
  const chips = useMemo(() => sessionChips(panels), [panels]);

  // The fleet list fills the panels, so the cockpit asks for it while it is shown.
  usePoll(
    () => {
      const store = useSessionStore.getState();
      if (store.connectionState === 'connected' && store.authenticated) store.sendMessage({ type: 'list_sessions' });
    },
    POLL_PERIOD_MS,
    ready,
  );

  useEffect(() => {
    const next = panelsFromFleet(fleetSessions);
    const state = cockpitStore.getState();
    if (!samePanels(state.panels, next)) state.setPanels(next);
  }, [fleetSessions]);

  useEffect(() => {
    if (selectedSessionId === null && chips.length > 0) selectSession(chips[0]);
  }, [selectedSessionId, chips]);

  useEffect(
    () =>
      useSessionStore.getState().addGenericListener((message) => {
        const reply = readTimelineReply(message, cockpitStore.getState().selectedSessionId);
        if (reply) cockpitStore.getState().setTimelineEvents(reply.events, reply.total);
      }),
    [],
  );

  useEffect(() => {
    if (selectedSessionId === null || !ready) return;
    useSessionStore.getState().sendMessage(timelineQuery(selectedSessionId, timelineOffset));
  }, [selectedSessionId, timelineOffset, ready]);

  return (
    <View style={styles.screen}>
      <View style={styles.header}>
        {props.onBack && (
          <Pressable style={styles.backButton} onPress={props.onBack} accessibilityLabel={t('back')}>
            <Text style={styles.backText}>{`\u2190 ${t('back')}`}</Text>
          </Pressable>
        )}
        <Text style={styles.title} accessibilityRole="header">
          {t('cockpit_title')}
        </Text>
        <View style={styles.chips}>
          {chips.map((id) => {
            const selected = id === selectedSessionId;
            return (
              <Pressable
                key={id}
                style={[styles.chip, selected && styles.chipSelected]}
                onPress={() => selectSession(id)}
                accessibilityLabel={t('cockpit.session', { id: id.slice(0, 8) })}
                accessibilityState={{ pressed: selected }}
                className="cockpit-chip"
              >
                <Text style={[styles.chipText, selected && styles.chipTextSelected]}>{id.slice(0, 8)}</Text>
              </Pressable>
            );
          })}
        </View>
      </View>
      <View style={styles.grid}>
        {[0, 2].map((first) => (
          <View key={first} style={styles.gridRow}>
            {[first, first + 1].map((slot) => (
              <Panel key={slot} slot={slot} panel={panels[slot]} />
            ))}
          </View>
        ))}
      </View>
      <Timeline />
    </View>
  );
}

function Panel(props: { slot: number; panel: CockpitPanel | undefined }) {
  const { slot, panel } = props;
  const active = useCockpitStore((state) => state.activePanelIndex) === slot;
  const frame = [styles.panel, active ? styles.panelActive : styles.panelIdle];
  if (!isActivePanel(panel) || slot >= PANEL_COUNT) {
    return (
      <View style={frame} className="cockpit-panel" accessibilityLabel={t('cockpit_panel_label', { n: slot + 1 })}>
        <View style={styles.panelHeader}>
          <View style={[styles.dot, { backgroundColor: legacy.placeholder }]} />
          <Text style={styles.panelLabel}>{t('cockpit_panel_label', { n: slot + 1 })}</Text>
        </View>
        <View style={styles.emptyBody}>
          <Text style={styles.emptyText}>{t('cockpit_panel_empty')}</Text>
        </View>
      </View>
    );
  }
  return (
    <View style={frame} className="cockpit-panel" accessibilityLabel={panelTitle(panel)}>
      <Pressable
        style={styles.panelHeader}
        onPress={() => cockpitStore.getState().setActivePanelIndex(slot)}
      >
        <View style={[styles.dot, { backgroundColor: color(panelStatusColor(panel.status)) }]} className="panel-status-dot" />
        <Text style={styles.panelLabel} numberOfLines={1}>
          {panelTitle(panel)}
        </Text>
        <Text style={styles.panelStatus} numberOfLines={1}>
          {panelStatusText(panel.status)}
        </Text>
      </Pressable>
      <View style={styles.panelBody}>
        <PanelTerminal key={panel.id} sessionId={panel.id} />
      </View>
    </View>
  );
}

/**
 * A panel's terminal shows its own session's output only and sends what is typed in it to that
 * session; its size reports carry columns and rows alone.
 */
const PanelTerminal = memo(function PanelTerminal(props: { sessionId: string }) {
  const { sessionId } = props;
  const onInput = useCallback((data: string) => useSessionStore.getState().sendSessionInput(sessionId, data), [sessionId]);
  const onResize = useCallback(
    (cols: number, rows: number) => useSessionStore.getState().sendSessionResize(sessionId, cols, rows),
    [sessionId],
  );
  return <TerminalRenderer sessionId={sessionId} onInput={onInput} onResize={onResize} />;
});

function Timeline() {
  const selectedSessionId = useCockpitStore((state) => state.selectedSessionId);
  const events = useCockpitStore((state) => state.timelineEvents);
  const total = useCockpitStore((state) => state.timelineTotal);
  const offset = useCockpitStore((state) => state.timelineOffset);
  const { count, sentinel } = useGrowingList(events.length);
  const setOffset = (value: number) => {
    if (value !== cockpitStore.getState().timelineOffset) cockpitStore.getState().setTimelineOffset(value);
  };
  const showRows = selectedSessionId !== null && events.length > 0;

  return (
    <View style={styles.timeline}>
      <View style={styles.timelineHeader}>
        <Text style={styles.timelineTitle}>{t('cockpit_timeline')}</Text>
        {total > 0 && (
          <Text style={styles.count} className="timeline-count">
            {pageCountText(offset, total)}
          </Text>
        )}
      </View>
      {hasPager(total) && (
        <View style={styles.pager}>
          <Pressable style={styles.pagerButton} onPress={() => setOffset(previousPageOffset(offset))} accessibilityLabel={t('cockpit.previous_page')}>
            <Text style={styles.pagerGlyph}>{'\u25C0'}</Text>
          </Pressable>
          <View style={styles.track}>
            <View style={[styles.trackFill, { width: `${pagerProgress(offset, total, TIMELINE_PAGE_SIZE)}%` }]} className="pager-fill" />
          </View>
          <Pressable style={styles.pagerButton} onPress={() => setOffset(nextPageOffset(offset, total))} accessibilityLabel={t('cockpit.next_page')}>
            <Text style={styles.pagerGlyph}>{'\u25B6'}</Text>
          </Pressable>
        </View>
      )}
      <ScrollView style={styles.rows}>
        {showRows ? (
          events.slice(0, count).map((event, index) => (
            <View
              key={event.id ?? `#${index}`}
              style={[styles.row, index < Math.min(count, events.length) - 1 && styles.rowSeparated]}
              className="timeline-row"
            >
              <Text style={styles.time}>{eventTime(event.timestamp)}</Text>
              <Text style={[styles.type, { color: color(timelineTypeColor(event.event_type)) }]} numberOfLines={1}>
                {event.event_type}
              </Text>
              <Text style={styles.preview} numberOfLines={2}>
                {eventPreview(event.event_data)}
              </Text>
            </View>
          ))
        ) : (
          <Text style={styles.timelineEmpty}>{t('cockpit_timeline_empty')}</Text>
        )}
        {showRows && sentinel}
      </ScrollView>
    </View>
  );
}

const styles = StyleSheet.create({
  screen: { flex: 1, backgroundColor: colors.bg, minHeight: 0, width: '100%', height: '100%' },
  header: {
    flexDirection: 'row',
    flexWrap: 'wrap',
    alignItems: 'center',
    gap: 8,
    paddingHorizontal: 12,
    paddingVertical: 8,
    borderBottomWidth: 1,
    borderBottomStyle: 'solid',
    borderBottomColor: legacy.borderBrand,
  },
  backButton: { minHeight: 32, justifyContent: 'center' },
  backText: { color: legacy.blue, fontSize: 14, fontFamily: fonts.mono },
  title: { flex: 1, fontWeight: 'bold', fontSize: 14, fontFamily: fonts.mono, color: legacy.white },
  chips: { flexDirection: 'row', flexWrap: 'wrap', gap: 6 },
  chip: {
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.borderBrand,
    backgroundColor: legacy.surfaceBrandAlt,
    borderRadius: 4,
    paddingHorizontal: 8,
    paddingVertical: 4,
  },
  chipSelected: { borderColor: legacy.blue, backgroundColor: legacy.blueSurface },
  chipText: { fontSize: 11, fontFamily: fonts.mono, color: legacy.muted },
  chipTextSelected: { color: legacy.blue },
  grid: { flex: 1, minHeight: Math.round(START_HEIGHT * 0.35) },
  gridRow: { flex: 1, flexDirection: 'row', minHeight: 0 },
  panel: { flex: 1, minWidth: 0, margin: 2, borderRadius: 4, borderStyle: 'solid', overflow: 'hidden' },
  panelActive: { borderWidth: 2, borderColor: legacy.blue },
  panelIdle: { borderWidth: 1, borderColor: legacy.borderBrand },
  panelHeader: {
    flexDirection: 'row',
    alignItems: 'center',
    gap: 6,
    paddingHorizontal: 8,
    paddingVertical: 4,
    backgroundColor: legacy.surfaceBrand,
  },
  dot: { width: 6, height: 6, borderRadius: 3 },
  panelLabel: { flex: 1, fontSize: 11, fontFamily: fonts.mono, color: legacy.textSecondary },
  panelStatus: { fontSize: 10, fontFamily: fonts.mono, color: legacy.muted },
  panelBody: { flex: 1, minHeight: 0, overflow: 'hidden', backgroundColor: legacy.bgCanvas },
  emptyBody: { flex: 1, alignItems: 'center', justifyContent: 'center', backgroundColor: legacy.bgCanvas },
  // Readable greys: the placeholder grey is too faint on these dark panels.
  emptyText: { color: legacy.muted, fontFamily: fonts.mono, fontSize: 12 },
  timeline: {
    height: Math.round(START_HEIGHT * 0.3),
    borderTopWidth: 1,
    borderTopStyle: 'solid',
    borderTopColor: legacy.borderBrand,
    paddingHorizontal: 12,
    paddingTop: 8,
  },
  timelineHeader: { flexDirection: 'row', alignItems: 'center', justifyContent: 'space-between', marginBottom: 6 },
  timelineTitle: { fontWeight: 'bold', fontSize: 12, fontFamily: fonts.mono, color: legacy.textSecondary },
  count: { fontSize: 11, fontFamily: fonts.mono, color: legacy.muted, textAlign: 'right' },
  pager: { flexDirection: 'row', alignItems: 'center', gap: 8, marginBottom: 6 },
  pagerButton: { minWidth: 32, minHeight: 28, alignItems: 'center', justifyContent: 'center' },
  pagerGlyph: { color: legacy.blue, fontSize: 14 },
  track: { flex: 1, height: 4, backgroundColor: legacy.surfaceRaised, borderRadius: 2, overflow: 'hidden' },
  trackFill: { height: 4, backgroundColor: legacy.blue },
  rows: { flex: 1, minHeight: 0 },
  row: { flexDirection: 'row', gap: 8, paddingVertical: 4, alignItems: 'flex-start' },
  rowSeparated: { borderBottomWidth: 1, borderBottomStyle: 'solid', borderBottomColor: legacy.surfaceBrandAlt },
  time: { width: 60, fontSize: 10, fontFamily: fonts.mono, color: legacy.muted },
  type: { width: 90, fontWeight: 'bold', fontSize: 10, fontFamily: fonts.mono },
  preview: { flex: 1, fontSize: 10, fontFamily: fonts.mono, color: legacy.muted, minWidth: 0 },
  timelineEmpty: { textAlign: 'center', color: legacy.muted, fontFamily: fonts.mono, fontSize: 12, padding: 16 },
});
