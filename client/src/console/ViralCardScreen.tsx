// Share card: a finished agent run as a celebratory card, shared through the system's share
// sheet when the browser has one, else copied to the clipboard with a visible confirmation.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { t } from '../link/catalog';
import { theme } from '../theme';
import { Modal, Pressable, ScrollView, StyleSheet, Text, View } from '../ui';
import { hasColourEmoji, emojiOr } from './emoji';
import { formatSeconds } from './format';
import { AgentIcon } from './parts';
import {
  buildShareText,
  EMOJI_MARKS,
  PLAIN_MARKS,
  exitFigure,
  hasTests,
  projectName,
  readShareCard,
  shareCardIcon,
  testsFigure,
} from './shareCard';

const { colors, legacy, fonts } = theme;

export interface ViralCardScreenProps {
  visible: boolean;
  data?: unknown;
  onClose: () => void;
}

const COPIED_TOAST_MS = 2_000;

export function ViralCardScreen(props: ViralCardScreenProps) {
  const card = useMemo(() => readShareCard(props.data), [props.data]);
  const shareText = useMemo(() => (card ? buildShareText(card, t) : ''), [card]);
  const [copied, setCopied] = useState(false);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(
    () => () => {
      if (toastTimer.current !== undefined) clearTimeout(toastTimer.current);
    },
    [],
  );

  if (!props.visible || !card) return null;

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(shareText);
      setCopied(true);
      if (toastTimer.current !== undefined) clearTimeout(toastTimer.current);
      toastTimer.current = setTimeout(() => setCopied(false), COPIED_TOAST_MS);
    } catch (error) {
      console.error('[ViralCardScreen] Copy failed:', error);
    }
  };

  const share = async () => {
    if (typeof navigator.share === 'function') {
      try {
        await navigator.share({ title: t('viral_card_title'), text: shareText });
        return;
      } catch {
        // Refused or cancelled: copying is the fallback.
      }
    }
    await copy();
  };

  const marks = hasColourEmoji() ? EMOJI_MARKS : PLAIN_MARKS;
  const stats: Array<{ value: string; label: string }> = [
    { value: formatSeconds(card.duration_seconds), label: t('viral_card_duration') },
    { value: exitFigure(card, marks), label: t('viral_card_exit') },
  ];
  if (card.files_modified !== undefined) stats.push({ value: String(card.files_modified), label: t('viral_card_files') });
  if (hasTests(card)) stats.push({ value: testsFigure(card, marks), label: t('viral_card_tests') });

  return (
    <Modal
      visible
      animationType="fade"
      backdropColor={legacy.overlayStrong}
      onBackdropPress={props.onClose}
      onRequestClose={props.onClose}
      contentStyle={styles.box}
      accessibilityLabel={t('viral_card_title')}
    >
      <View style={styles.header}>
        <Text style={styles.title}>{t('viral_card_title')}</Text>
        <Pressable style={styles.closeCircle} onPress={props.onClose} accessibilityLabel={t('alert_close')}>
          <Text style={styles.closeGlyph}>{'\u2715'}</Text>
        </Pressable>
      </View>
      <ScrollView style={styles.body} contentContainerStyle={styles.bodyContent}>
        <View style={styles.agentRow}>
          <AgentIcon agent={card.agent_name} size={48} noAgentIcon={shareCardIcon(card)} />
          <View style={styles.agentText}>
            <Text style={styles.agentName}>{card.agent_name}</Text>
            <Text style={styles.smallLabel}>{t('viral_card_agent')}</Text>
          </View>
        </View>
        <View style={styles.stats}>
          {stats.map((stat) => (
            <View key={stat.label} style={styles.stat} accessibilityLabel={stat.label} className="share-stat">
              <Text style={styles.statValue}>{stat.value}</Text>
              <Text style={styles.statLabel}>{stat.label}</Text>
            </View>
          ))}
        </View>
        <View style={styles.project}>
          <Text style={styles.smallLabel}>{emojiOr('\u{1F4C1} Projeto', 'Projeto')}</Text>
          <Text style={styles.projectName}>{projectName(card.cwd)}</Text>
          <Text style={styles.projectPath}>{card.cwd}</Text>
        </View>
        <Pressable style={styles.shareButton} onPress={() => void share()}>
          <Text style={styles.shareText}>{t('viral_card_share')}</Text>
        </Pressable>
        <Pressable style={styles.backButton} onPress={props.onClose}>
          <Text style={styles.backText}>{t('back')}</Text>
        </Pressable>
      </ScrollView>
      {copied && (
        <View style={styles.toast} accessibilityRole="status">
          <Text style={styles.toastText}>{t('viral_card_copied')}</Text>
        </View>
      )}
    </Modal>
  );
}

const styles = StyleSheet.create({
  box: {
    backgroundColor: legacy.bgCanvas,
    borderRadius: 16,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.green,
    shadowColor: legacy.green,
    shadowOpacity: 0.3,
    shadowRadius: 20,
    shadowOffset: { width: 0, height: 10 },
    width: '90%',
    maxHeight: '85%',
    alignItems: 'stretch',
    justifyContent: 'flex-start',
    overflow: 'hidden',
  },
  header: {
    flexDirection: 'row',
    alignItems: 'center',
    justifyContent: 'space-between',
    padding: 16,
    borderBottomWidth: 1,
    borderBottomStyle: 'solid',
    borderBottomColor: legacy.green,
  },
  title: { fontWeight: 'bold', fontFamily: fonts.mono, fontSize: 18, color: colors.neon },
  closeCircle: {
    width: 36,
    height: 36,
    borderRadius: 18,
    backgroundColor: legacy.surfaceRaised,
    alignItems: 'center',
    justifyContent: 'center',
  },
  closeGlyph: { color: legacy.muted, fontSize: 16 },
  body: { flexShrink: 1, minHeight: 0 },
  bodyContent: { padding: 20, alignItems: 'center', gap: 16 },
  agentRow: { flexDirection: 'row', alignItems: 'center', gap: 12 },
  agentIcon: { fontSize: 48 },
  agentText: { gap: 2 },
  agentName: { fontWeight: 'bold', fontFamily: fonts.mono, fontSize: 22, color: legacy.textWhite },
  smallLabel: { textTransform: 'uppercase', fontSize: 11, color: legacy.muted, fontFamily: fonts.mono },
  stats: { flexDirection: 'row', flexWrap: 'wrap', justifyContent: 'center', gap: 12, width: '100%' },
  stat: {
    backgroundColor: legacy.surface,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    borderRadius: 12,
    minWidth: 100,
    maxWidth: '45%',
    padding: 12,
    alignItems: 'center',
    gap: 4,
  },
  statValue: { fontWeight: 'bold', fontFamily: fonts.mono, fontSize: 20, color: legacy.textWhite },
  statLabel: { fontFamily: fonts.mono, fontSize: 11, color: legacy.muted, textAlign: 'center' },
  project: {
    width: '100%',
    backgroundColor: legacy.surface,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    borderRadius: 12,
    padding: 12,
    alignItems: 'center',
    gap: 4,
  },
  projectName: { fontWeight: '600', fontFamily: fonts.mono, fontSize: 16, color: legacy.blue },
  projectPath: { fontFamily: fonts.mono, fontSize: 10, color: legacy.muted, textAlign: 'center' },
  shareButton: { width: '100%', backgroundColor: legacy.green, borderRadius: 8, paddingVertical: 14, alignItems: 'center' },
  shareText: { fontWeight: 'bold', color: legacy.white, fontSize: 15, fontFamily: fonts.mono },
  backButton: {
    width: '100%',
    backgroundColor: legacy.surfaceRaised,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    borderRadius: 8,
    paddingVertical: 12,
    alignItems: 'center',
  },
  backText: { color: legacy.muted, fontFamily: fonts.mono, fontSize: 14 },
  // Like the shell's toasts: a strip 80 px above the window's bottom edge, over everything.
  toast: {
    position: 'fixed',
    left: 16,
    right: 16,
    bottom: 80,
    zIndex: 10,
    backgroundColor: legacy.green,
    borderRadius: 8,
    padding: 12,
    alignItems: 'center',
  },
  toastText: { color: legacy.white, fontFamily: fonts.mono, fontSize: 13, fontWeight: '600' },
});
