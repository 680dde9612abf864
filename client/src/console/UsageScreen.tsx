// Usage: how long the current session has run and the day's terminal time, refreshed every 10
// seconds.
import { useState } from 'preact/hooks';
import { t } from '../link/catalog';
import { useSessionStore } from '../link/sessionStore';
import { theme } from '../theme';
import { ScrollView, StyleSheet, Text, View } from '../ui';
import { EMPTY_LIST_GRACE_MS, POLL_PERIOD_MS } from './fleet';
import { formatSeconds } from './format';
import { useHostRequest, useLoadingEnd } from './hooks';
import { consoleStyles, ConsoleHeader, ErrorBox, LoadingScreen } from './parts';
import { isRecord, numberOf } from './records';

const { legacy, fonts } = theme;

export interface UsageScreenProps {
  onBack: () => void;
}

/** A missing or unusable figure counts as 0 seconds. */
function secondsOf(record: unknown, field: 'session_seconds' | 'day_seconds'): number {
  return isRecord(record) ? (numberOf(record[field]) ?? 0) : 0;
}

export function UsageScreen(props: UsageScreenProps) {
  const connectionState = useSessionStore((state) => state.connectionState);
  const usageInfo = useSessionStore((state) => state.usageInfo);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [shown, setShown] = useState<unknown>(null);
  const connected = connectionState === 'connected';

  useHostRequest({ type: 'get_usage' }, POLL_PERIOD_MS, connectionState, { setLoading, setError });

  useLoadingEnd(usageInfo, usageInfo !== null && usageInfo !== undefined, connected, EMPTY_LIST_GRACE_MS, () => {
    const current = useSessionStore.getState().usageInfo;
    if (connected && current) setShown(current);
    setLoading(false);
  });

  if (loading) return <LoadingScreen title={t('usage_title')} text={t('usage.loading')} onBack={props.onBack} />;

  const cards = [
    { title: t('usage_session'), value: formatSeconds(secondsOf(shown, 'session_seconds')), subtitle: t('usage.session_uptime') },
    { title: t('usage_day'), value: formatSeconds(secondsOf(shown, 'day_seconds')), subtitle: t('usage.total_today') },
  ];
  return (
    <View style={consoleStyles.screen}>
      <ConsoleHeader title={t('usage_title')} backLabel={t('back')} onBack={props.onBack} />
      <ScrollView style={consoleStyles.scroll} contentContainerStyle={consoleStyles.scrollContent}>
        {error !== null && <ErrorBox text={error} />}
        {cards.map((card) => (
          <View key={card.title} style={styles.card} accessibilityRole="summary" accessibilityLabel={card.title}>
            <Text style={styles.cardTitle}>{card.title}</Text>
            <Text style={styles.value}>{card.value}</Text>
            <Text style={styles.subtitle}>{card.subtitle}</Text>
          </View>
        ))}
      </ScrollView>
    </View>
  );
}

const styles = StyleSheet.create({
  card: {
    backgroundColor: legacy.surface,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    borderRadius: 12,
    padding: 20,
    marginBottom: 16,
    alignItems: 'center',
    gap: 6,
  },
  cardTitle: {
    fontFamily: fonts.mono,
    fontSize: 13,
    color: legacy.muted,
    textTransform: 'uppercase',
    letterSpacing: 1,
  },
  value: { fontFamily: fonts.mono, fontSize: 36, fontWeight: 'bold', color: legacy.textWhite },
  subtitle: { fontFamily: fonts.mono, fontSize: 12, color: legacy.muted },
});
