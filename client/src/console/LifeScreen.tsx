// Life: the user's projects, tasks, calendar and finances that the host keeps, asked for once on
// open (and on retry) and shown in four tabs. The answer is caught by a one-shot listener.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { t } from '../link/catalog';
import { useSessionStore } from '../link/sessionStore';
import { useHostReady } from './hooks';
import { theme } from '../theme';
import { Pressable, ScrollView, Spinner, StyleSheet, Text, View } from '../ui';
import { calendarStatusColor, creditBalanceColor, lifePriorityColor, lifeStatusColor } from './colors';
import { formatMoney } from './format';
import {
  calendarWhen,
  classifyLifeMessage,
  householdText,
  LIFE_TABS,
  LIFE_TIMEOUT_MS,
  type Finances,
  type LifeRecord,
  type LifeTab,
} from './life';
import { color, useGrowingList } from './parts';

const { colors, legacy, fonts } = theme;

export interface LifeScreenProps {
  onBack: () => void;
}

export function LifeScreen(props: LifeScreenProps) {
  const [record, setRecord] = useState<LifeRecord | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<LifeTab>('projects');
  // Ends the request in flight: removes its listener and cancels its timer.
  const endRequest = useRef<() => void>(() => {});

  const request = () => {
    endRequest.current();
    setLoading(true);
    setError(null);
    const store = useSessionStore.getState();
    // The timer and the listener's removal are filled in below, once they exist.
    const pending = { waiting: true, timer: undefined as ReturnType<typeof setTimeout> | undefined, removeListener: () => {} };
    const finish = () => {
      pending.waiting = false;
      pending.removeListener();
      if (pending.timer !== undefined) clearTimeout(pending.timer);
    };
    pending.removeListener = store.addGenericListener((message) => {
      if (!pending.waiting) return;
      const answer = classifyLifeMessage(message);
      if (answer.kind === 'other') return;
      finish();
      if (answer.kind === 'data') setRecord(answer.record);
      else setError(answer.message ?? t('life.error'));
      setLoading(false);
    });
    store.sendMessage({ type: 'life_data_request' });
    pending.timer = setTimeout(() => {
      if (!pending.waiting) return;
      finish();
      setError(t('life.error'));
      setLoading(false);
    }, LIFE_TIMEOUT_MS);
    endRequest.current = finish;
  };

  // Asked as the screen is drawn, like the polled screens: an effect would wait for the next
  // frame, which a busy or hidden page may not paint for a long while.
  useLayoutEffect(() => {
    request();
    return () => endRequest.current();
  }, []);

  // A connection that comes up (or back) under the screen is asked again once it is
  // authenticated: a request sent before then was dropped or refused.
  const ready = useHostReady();
  const askedWhileReady = useRef(ready);
  useLayoutEffect(() => {
    if (ready && !askedWhileReady.current) request();
    askedWhileReady.current = ready;
  }, [ready]);

  let content;
  if (loading) {
    content = (
      <View style={styles.center} accessibilityRole="status">
        <Spinner size="large" color={colors.neon} accessibilityLabel={t('life.loading')} />
        <Text style={styles.loadingText}>{t('life.loading')}</Text>
      </View>
    );
  } else if (error !== null) {
    content = (
      <View style={styles.center}>
        <Text style={styles.errorText} accessibilityRole="alert">
          {error}
        </Text>
        <Pressable style={styles.retryButton} onPress={request}>
          <Text style={styles.retryText}>{t('life.retry')}</Text>
        </Pressable>
      </View>
    );
  } else if (record) {
    content = <LifeTabContent record={record} tab={tab} />;
  }

  return (
    <View style={styles.screen}>
      <View style={styles.header}>
        <Pressable style={styles.backButton} onPress={props.onBack} accessibilityLabel={t('back')}>
          <Text style={styles.backArrow}>{'\u2190'}</Text>
        </Pressable>
        <Text style={styles.title} accessibilityRole="header">
          {t('life_title')}
        </Text>
        <View style={styles.headerSpacer} />
      </View>
      <View style={styles.tabBar} accessibilityRole="tablist">
        {LIFE_TABS.map((name) => {
          const selected = name === tab;
          return (
            <Pressable
              key={name}
              style={[styles.tab, selected && styles.tabSelected]}
              onPress={() => setTab(name)}
              accessibilityRole="tab"
              accessibilityState={{ selected }}
            >
              <Text style={[styles.tabText, selected && styles.tabTextSelected]}>{t(`life.${name}`)}</Text>
            </Pressable>
          );
        })}
      </View>
      {content}
    </View>
  );
}

function StatusBadge(props: { text: string; background: string }) {
  return (
    <View style={[styles.badge, { backgroundColor: props.background }]} className="life-badge">
      <Text style={styles.badgeText}>{props.text.toUpperCase()}</Text>
    </View>
  );
}

function LifeTabContent(props: { record: LifeRecord; tab: LifeTab }) {
  const { record, tab } = props;
  const length =
    tab === 'projects' ? record.projects.length : tab === 'tasks' ? record.tasks.length : tab === 'calendar' ? record.calendar.length : 0;
  const { count, sentinel } = useGrowingList(length);
  return (
    <ScrollView style={styles.scroll} contentContainerStyle={styles.scrollContent}>
      {tab === 'projects' &&
        record.projects.slice(0, count).map((project, index) => (
          <View key={index} style={styles.card} className="life-card">
            <View style={styles.rowBetween}>
              <Text style={styles.cardTitle}>{project.slug}</Text>
              <StatusBadge text={project.status} background={color(lifeStatusColor(project.status))} />
            </View>
            {project.parceiro !== undefined && <Text style={styles.line}>{t('life.parceiro', { name: project.parceiro })}</Text>}
            {project.proximo_passo !== undefined && (
              <Text style={styles.line}>{t('life.proximo_passo', { step: project.proximo_passo })}</Text>
            )}
            <Text style={styles.ambient}>{project.ambiente}</Text>
          </View>
        ))}
      {tab === 'tasks' &&
        record.tasks.slice(0, count).map((task, index) => (
          <View key={index} style={styles.card} className="life-card">
            <View style={styles.taskHeader}>
              <Text style={styles.taskId}>{task.id}</Text>
              <Text style={styles.cardTitle}>{task.tarefa}</Text>
            </View>
            <View style={styles.badgeRow}>
              <StatusBadge text={task.prioridade} background={color(lifePriorityColor(task.prioridade))} />
              <StatusBadge text={task.status} background={color(lifeStatusColor(task.status))} />
            </View>
            <Text style={styles.line}>{task.projeto}</Text>
            {task.proximo_passo !== undefined && <Text style={styles.line}>{task.proximo_passo}</Text>}
          </View>
        ))}
      {tab === 'calendar' &&
        (record.calendar.length === 0 ? (
          <Text style={styles.emptyText}>{t('life.agenda_empty')}</Text>
        ) : (
          record.calendar.slice(0, count).map((entry, index) => {
            const when = calendarWhen(entry);
            return (
              <View key={index} style={styles.card} className="life-card">
                <View style={styles.rowBetween}>
                  <Text style={styles.cardTitle}>{entry.title}</Text>
                  <StatusBadge text={entry.status} background={color(calendarStatusColor(entry.status))} />
                </View>
                {when !== undefined && <Text style={styles.line}>{when}</Text>}
                {entry.detail !== undefined && (
                  <Text style={styles.line} numberOfLines={2}>
                    {entry.detail}
                  </Text>
                )}
              </View>
            );
          })
        ))}
      {tab === 'finances' && record.finances && <FinancesTab finances={record.finances} />}
      {sentinel}
    </ScrollView>
  );
}

function FinancesTab(props: { finances: Finances }) {
  const { finances } = props;
  return (
    <>
      <Text style={styles.sectionTitle}>{t('life.finances.fixed_costs')}</Text>
      {finances.fixed_costs.map((cost, index) => (
        <View key={index} style={styles.card} className="life-card">
          <View style={styles.rowBetween}>
            <Text style={styles.cardTitle}>{cost.label}</Text>
            <Text style={styles.amount}>{`${formatMoney('BRL', cost.amount)}${t('life.finances.per_month')}`}</Text>
          </View>
          {cost.due_day !== undefined && cost.due_day !== 0 && (
            <Text style={styles.line}>{t('life.finances.due_day', { day: cost.due_day })}</Text>
          )}
        </View>
      ))}
      <View style={styles.gap} />
      <Text style={styles.sectionTitle}>{t('life.finances.ia_credits')}</Text>
      {finances.ia_credits.length === 0 ? (
        <Text style={styles.emptyText}>{t('life.creditos_zero')}</Text>
      ) : (
        finances.ia_credits.map((credit, index) => (
          <View key={index} style={styles.card} className="life-card">
            <View style={styles.rowBetween}>
              <Text style={styles.cardTitle}>{credit.provider}</Text>
              <Text style={[styles.amount, { color: color(creditBalanceColor(credit.balance_usd)) }]}>
                {formatMoney('USD', credit.balance_usd)}
              </Text>
            </View>
          </View>
        ))
      )}
      <View style={styles.gap} />
      <View style={styles.card} className="life-card">
        <Text style={styles.cardTitle}>{householdText(finances)}</Text>
      </View>
    </>
  );
}

const styles = StyleSheet.create({
  screen: { flex: 1, backgroundColor: colors.bg, minHeight: 0, width: '100%', height: '100%' },
  header: {
    flexDirection: 'row',
    alignItems: 'center',
    paddingHorizontal: 8,
    paddingVertical: 4,
    borderBottomWidth: 1,
    borderBottomStyle: 'solid',
    borderBottomColor: legacy.borderDark,
  },
  backButton: { minWidth: 44, minHeight: 44, alignItems: 'center', justifyContent: 'center' },
  backArrow: { color: colors.neon, fontWeight: 'bold', fontSize: 24 },
  title: { flex: 1, textAlign: 'center', fontWeight: 'bold', fontSize: 18, color: legacy.textBright, fontFamily: fonts.mono },
  headerSpacer: { width: 44 },
  tabBar: { flexDirection: 'row', borderBottomWidth: 1, borderBottomStyle: 'solid', borderBottomColor: legacy.borderDark },
  tab: {
    flex: 1,
    alignItems: 'center',
    paddingVertical: 12,
    borderBottomWidth: 2,
    borderBottomStyle: 'solid',
    borderBottomColor: 'transparent',
  },
  tabSelected: { borderBottomColor: colors.neon },
  tabText: { fontWeight: '600', fontSize: 13, color: legacy.gray, fontFamily: fonts.mono },
  tabTextSelected: { color: colors.neon },
  scroll: { flex: 1, minHeight: 0 },
  scrollContent: { padding: 12, paddingBottom: 40, gap: 8 },
  card: {
    backgroundColor: legacy.surfaceDark,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.borderDark,
    borderRadius: 8,
    padding: 12,
    gap: 6,
  },
  rowBetween: { flexDirection: 'row', alignItems: 'center', justifyContent: 'space-between', gap: 8 },
  cardTitle: { color: legacy.textBright, fontSize: 14, fontFamily: fonts.mono, flexShrink: 1 },
  line: { color: legacy.textSecondary, fontSize: 12, fontFamily: fonts.mono },
  ambient: { color: legacy.gray, fontSize: 12, fontFamily: fonts.mono },
  taskHeader: { flexDirection: 'row', gap: 8, alignItems: 'baseline' },
  taskId: { fontWeight: 'bold', fontFamily: fonts.mono, fontSize: 13, color: legacy.gray },
  badgeRow: { flexDirection: 'row', gap: 6 },
  badge: { borderRadius: 4, paddingHorizontal: 6, paddingVertical: 2 },
  badgeText: { fontWeight: 'bold', fontSize: 11, color: colors.bg, fontFamily: fonts.mono },
  sectionTitle: { fontWeight: 'bold', fontSize: 14, color: colors.neon, fontFamily: fonts.mono },
  amount: { fontWeight: 'bold', fontFamily: fonts.mono, fontSize: 15, color: legacy.textBright },
  gap: { height: 12 },
  emptyText: { color: legacy.gray, fontFamily: fonts.mono, fontSize: 13, textAlign: 'center', padding: 16 },
  center: { flex: 1, alignItems: 'center', justifyContent: 'center', gap: 16, padding: 24 },
  loadingText: { color: legacy.gray, fontFamily: fonts.mono, fontSize: 13 },
  errorText: { color: legacy.redLife, fontFamily: fonts.mono, fontSize: 14, textAlign: 'center' },
  retryButton: { backgroundColor: legacy.borderDark, borderRadius: 8, paddingHorizontal: 20, paddingVertical: 12 },
  retryText: { color: colors.neon, fontFamily: fonts.mono, fontSize: 14 },
});
