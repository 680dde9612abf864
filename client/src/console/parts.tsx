// Pieces every console screen shares: the header with its back button, the loading view, the
// error and empty boxes, badges, colour lookup, and a list that grows as it is scrolled so that
// a host sending ten thousand records never stalls the page.
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { t } from '../link/catalog';
import { theme } from '../theme';
import { Pressable, Spinner, StyleSheet, Text, View, type StyleProp } from '../ui';
import { resolveColor, type ColorRef } from './colors';
import { hasColourEmoji } from './emoji';
import { agentIcon, agentMonogram } from './records';

const { legacy, fonts } = theme;

export function color(ref: ColorRef): string {
  return resolveColor(ref, theme);
}

export const consoleStyles = StyleSheet.create({
  screen: { flex: 1, backgroundColor: legacy.bgCanvas, minHeight: 0, width: '100%', height: '100%' },
  header: {
    flexDirection: 'row',
    alignItems: 'center',
    justifyContent: 'space-between',
    paddingHorizontal: 16,
    paddingVertical: 12,
    borderBottomWidth: 1,
    borderBottomColor: legacy.border,
  },
  backButton: { width: 80, minHeight: 44, justifyContent: 'center' },
  backText: { fontFamily: fonts.mono, fontSize: 14, color: legacy.blue },
  title: {
    flex: 1,
    textAlign: 'center',
    fontSize: 18,
    fontWeight: 'bold',
    color: legacy.textWhite,
    fontFamily: fonts.mono,
  },
  headerSpacer: { width: 80 },
  scroll: { flex: 1, minHeight: 0 },
  scrollContent: { padding: 16, paddingBottom: 32 },
  errorBox: {
    backgroundColor: legacy.redSurface,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.redBorder,
    borderRadius: 8,
    padding: 12,
    marginBottom: 12,
  },
  errorText: { color: legacy.red, fontFamily: fonts.mono, fontSize: 12 },
  emptyBox: {
    padding: 24,
    alignItems: 'center',
    borderWidth: 1,
    borderStyle: 'dashed',
    borderColor: legacy.border,
    borderRadius: 8,
  },
  emptyText: { color: legacy.muted, fontFamily: fonts.mono, fontSize: 13, textAlign: 'center' },
  loading: { flex: 1, alignItems: 'center', justifyContent: 'center', gap: 16, backgroundColor: legacy.bgCanvas },
  loadingText: { color: legacy.muted, fontFamily: fonts.mono, fontSize: 13 },
  badge: { borderRadius: 4, paddingHorizontal: 6, paddingVertical: 2 },
  badgeText: { fontFamily: fonts.mono, fontSize: 9, fontWeight: '600', color: legacy.bgCanvas },
  sentinel: { height: 1 },
});

/** "< Voltar" header with a centred title and an 80-wide box on the right. */
export function ConsoleHeader(props: { title: string; backLabel: string; onBack: () => void; right?: ComponentChildren }) {
  return (
    <View style={consoleStyles.header}>
      <Pressable style={consoleStyles.backButton} onPress={props.onBack} accessibilityLabel={props.backLabel}>
        <Text style={consoleStyles.backText}>{`< ${props.backLabel}`}</Text>
      </Pressable>
      <Text style={consoleStyles.title} accessibilityRole="header" numberOfLines={1}>
        {props.title}
      </Text>
      {props.right ?? <View style={consoleStyles.headerSpacer} />}
    </View>
  );
}

export function LoadingView(props: { text: string; color?: string; style?: StyleProp; textStyle?: StyleProp }) {
  return (
    <View style={[consoleStyles.loading, props.style]} accessibilityRole="status">
      <Spinner size="large" color={props.color ?? legacy.blue} accessibilityLabel={props.text} />
      <Text style={[consoleStyles.loadingText, props.textStyle]}>{props.text}</Text>
    </View>
  );
}

/**
 * A screen's loading view under its header: a host that never answers must not leave the user
 * without a way back.
 */
export function LoadingScreen(props: { title: string; text: string; onBack: () => void }) {
  return (
    <View style={consoleStyles.screen}>
      <ConsoleHeader title={props.title} backLabel={t('back')} onBack={props.onBack} />
      <LoadingView text={props.text} />
    </View>
  );
}

export function ErrorBox(props: { text: string }) {
  return (
    <View style={consoleStyles.errorBox} accessibilityRole="alert">
      <Text style={consoleStyles.errorText}>{props.text}</Text>
    </View>
  );
}

export function EmptyBox(props: { text: string }) {
  return (
    <View style={consoleStyles.emptyBox}>
      <Text style={consoleStyles.emptyText}>{props.text}</Text>
    </View>
  );
}

export function Badge(props: { text: string; background: string; style?: StyleProp; textStyle?: StyleProp }) {
  return (
    <View style={[consoleStyles.badge, { backgroundColor: props.background }, props.style]} className="console-badge">
      <Text style={[consoleStyles.badgeText, props.textStyle]} numberOfLines={1}>
        {props.text}
      </Text>
    </View>
  );
}

/** Rows rendered at first and added each time the end of the list scrolls into view. */
export const LIST_CHUNK = 100;

/**
 * How many of `length` rows to render: one chunk at first, one more whenever the returned
 * sentinel (placed after the rows) comes into view. The count survives list updates, so a poll
 * does not throw the user back to the top.
 */
export function useGrowingList(length: number): { count: number; sentinel: ComponentChildren } {
  const [limit, setLimit] = useState(LIST_CHUNK);
  // The sentinel element itself is state: it appears only once the list is on screen.
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const more = length > limit;

  useEffect(() => {
    if (!more || !element || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) setLimit((current) => current + LIST_CHUNK);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [more, limit, element]);

  return {
    count: Math.min(length, limit),
    sentinel: more ? <View ref={setElement} style={consoleStyles.sentinel} className="list-more" /> : null,
  };
}

/**
 * An agent's icon: its emoji where the page can draw colour emoji, else its monogram in a small
 * tile. Named for assistive technology by the agent ("Agent claude").
 */
export function AgentIcon(props: { agent: string | undefined; size: number; noAgentIcon?: string; decorative?: boolean }) {
  const label = props.agent ? t('agent_icon', { agent: props.agent }) : t('agent_icon_shell');
  // Beside a text that names the agent already, the icon is hidden from assistive technology.
  const a11y = props.decorative
    ? { accessibilityElementsHidden: true }
    : { accessibilityRole: 'image' as const, accessibilityLabel: label };
  if (hasColourEmoji()) {
    return (
      <Text style={{ fontSize: props.size, lineHeight: `${Math.round(props.size * 1.25)}px` }} {...a11y} testID="agent-icon">
        {agentIcon(props.agent, props.noAgentIcon)}
      </Text>
    );
  }
  const tile = Math.round(props.size * 1.4);
  return (
    <View
      style={[agentTileStyles.tile, { width: tile, height: tile, borderRadius: Math.round(tile / 4) }]}
      {...a11y}
      testID="agent-icon"
      className="agent-monogram"
    >
      <Text style={[agentTileStyles.text, { fontSize: Math.round(props.size * 0.55) }]}>{agentMonogram(props.agent)}</Text>
    </View>
  );
}

const agentTileStyles = StyleSheet.create({
  tile: {
    alignItems: 'center',
    justifyContent: 'center',
    backgroundColor: legacy.surfaceBrandAlt,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: theme.colors.neonDim,
  },
  text: { color: theme.colors.neon, fontFamily: fonts.mono, fontWeight: '800', letterSpacing: 0 },
});
