// The keyboard bar: the keys an on-screen keyboard lacks for terminal work (Escape, Tab, arrows,
// control and meta combinations) and, at its right end, three buttons: paste the clipboard, copy
// the terminal, and dictate by voice. Every key press becomes one input string for the host.
// Nothing of the bar covers the terminal: the page keeps the bar's height free below it.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { t } from '../link/catalog';
import { useSessionStore } from '../link/sessionStore';
import { SvgIcon } from '../theme/SvgIcon';
import { theme } from '../theme/tokens';
import { Modal, Pressable, ScrollView, StyleSheet, Text, TextInput, View } from '../ui';
import { pasteInput } from './paste';
import { activeApplicationCursorKeys, activeBracketedPaste } from './terminalCopy';
import { CLIPBOARD_ICON, COPY_ICON, MICROPHONE_ICON } from './icons';
import { ALT_PICKER, barKeySends, barShownFor, barShownHere, CTRL_PICKER, MAIN_ROW, PICKER_TITLES, recognitionLanguage, type BarKey } from './keySequences';

export const KEYBOARD_BAR_ID = 'quorvex-keyboard-bar';

export interface KeyboardBarProps {
  /** Receives each string to send; without it the bar sends through the session store. */
  onInput?: (data: string) => void;
}

// The parts of the speech recognition interface the bar uses.
interface RecognitionResult {
  readonly isFinal: boolean;
  readonly 0: { readonly transcript: string };
}
interface RecognitionResultEvent {
  readonly resultIndex: number;
  readonly results: { readonly length: number; readonly [index: number]: RecognitionResult };
}
interface Recognizer {
  lang: string;
  continuous: boolean;
  interimResults: boolean;
  maxAlternatives: number;
  onstart: (() => void) | null;
  onresult: ((event: RecognitionResultEvent) => void) | null;
  onerror: ((event: { error: string }) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
  abort(): void;
}
type RecognizerClass = new () => Recognizer;

function recognizerClass(): RecognizerClass | undefined {
  const scope = window as unknown as { SpeechRecognition?: RecognizerClass; webkitSpeechRecognition?: RecognizerClass };
  return scope.SpeechRecognition ?? scope.webkitSpeechRecognition;
}


type Modifier = 'ctrl' | 'alt';

export function KeyboardBar(props: KeyboardBarProps) {
  const [shown, setShown] = useState(barShownHere);
  const [active, setActive] = useState<Modifier | null>(null);
  const [listening, setListening] = useState(false);
  const [interim, setInterim] = useState('');
  const [voiceError, setVoiceError] = useState<string | null>(null);
  const [voiceUnsupported, setVoiceUnsupported] = useState(false);
  // The paste box: pages without clipboard access (plain HTTP) let the user paste into it.
  const [pasteBoxOpen, setPasteBoxOpen] = useState(false);
  const [pasteText, setPasteText] = useState('');
  const recognizer = useRef<Recognizer | null>(null);
  const spacer = useRef<HTMLDivElement>(null);
  const listeningRef = useRef(false);
  const latest = useRef(props);
  latest.current = props;

  const send = (data: string) => {
    const onInput = latest.current.onInput;
    if (onInput) onInput(data);
    else useSessionStore.getState().sendInput(data);
  };

  useEffect(() => {
    const onResize = () => setShown(barShownFor('ontouchstart' in window, window.innerWidth));
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  // Sit directly above the on-screen keyboard, and keep the same room free in the page's flow:
  // the bar is fixed to the bottom, so without the spacer the terminal's last rows (the prompt
  // and the cursor) would lie under it, and under the on-screen keyboard once that opens.
  useLayoutEffect(() => {
    const bar = document.getElementById(KEYBOARD_BAR_ID);
    const spacerElement = spacer.current;
    if (!bar || !spacerElement) return;
    const viewport = window.visualViewport;
    const follow = () => {
      const keyboard = viewport ? Math.max(0, window.innerHeight - viewport.height) : 0;
      bar.style.bottom = `${keyboard}px`;
      // A bar hidden by the page style (landscape) has no height and needs no room.
      const height = bar.offsetHeight;
      spacerElement.style.height = `${height > 0 ? height + keyboard : 0}px`;
    };
    follow();
    viewport?.addEventListener('resize', follow);
    viewport?.addEventListener('scroll', follow);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(follow);
    observer?.observe(bar);
    return () => {
      viewport?.removeEventListener('resize', follow);
      viewport?.removeEventListener('scroll', follow);
      observer?.disconnect();
    };
  }, [shown]);

  useEffect(() => {
    const Recognition = recognizerClass();
    if (!Recognition) {
      setVoiceUnsupported(true);
      return;
    }
    const recognition = new Recognition();
    recognition.lang = recognitionLanguage(navigator.language);
    recognition.continuous = false;
    recognition.interimResults = true;
    recognition.maxAlternatives = 1;
    recognition.onstart = () => {
      listeningRef.current = true;
      setListening(true);
      setVoiceError(null);
    };
    recognition.onresult = (event) => {
      let finalText = '';
      let interimText = '';
      for (let index = event.resultIndex; index < event.results.length; index++) {
        const result = event.results[index];
        if (result.isFinal) finalText += result[0].transcript;
        else interimText += result[0].transcript;
      }
      setInterim(interimText);
      // Only the newly final text goes out: in continuous mode, re-sending what was already
      // sent would run the earlier command again.
      if (finalText) send(`${finalText}\r`);
    };
    recognition.onerror = (event) => {
      console.error('[Voice] SpeechRecognition error:', event.error);
      setVoiceError(event.error);
      listeningRef.current = false;
      setListening(false);
    };
    recognition.onend = () => {
      listeningRef.current = false;
      setListening(false);
      setInterim('');
    };
    recognizer.current = recognition;
    return () => {
      recognition.onstart = recognition.onresult = recognition.onerror = recognition.onend = null;
      recognition.abort();
      recognizer.current = null;
    };
  }, []);

  const startListening = (continuous: boolean) => {
    const recognition = recognizer.current;
    if (!recognition || listeningRef.current) return;
    try {
      recognition.continuous = continuous;
      recognition.start();
    } catch (error) {
      console.error('[Voice] Failed to start recognition:', error);
    }
  };

  const pressMicrophone = () => {
    // A press while listening stops dictation; what was recognised so far is kept.
    if (listeningRef.current) recognizer.current?.stop();
    else startListening(false);
  };

  const pressModifier = (modifier: Modifier) => setActive((current) => (current === modifier ? null : modifier));

  const pickKey = (key: BarKey) => {
    const sends = barKeySends(key, activeApplicationCursorKeys());
    if (sends) send(sends);
    setActive(null);
  };

  // Every paste goes through the one safe paste function (no escapes, bracketed when asked for).
  const sendPaste = (text: string) => {
    const data = pasteInput(text, activeBracketedPaste());
    if (data) send(data);
  };

  const openPasteBox = () => {
    setPasteText('');
    setPasteBoxOpen(true);
  };

  const paste = async () => {
    // A page that is not a secure context (plain HTTP on the local network) has no clipboard
    // interface at all: the user pastes into a small box instead.
    if (typeof navigator.clipboard?.readText !== 'function') {
      openPasteBox();
      return;
    }
    try {
      const text = await navigator.clipboard.readText();
      if (text) sendPaste(text);
    } catch (error) {
      console.error('[KeyboardBar] Paste failed:', error);
      // A refused read (no permission) gets the same way in.
      if (error instanceof DOMException && error.name === 'NotAllowedError') openPasteBox();
    }
  };

  const sendPasteBox = () => {
    if (pasteText) sendPaste(pasteText);
    setPasteBoxOpen(false);
    setPasteText('');
  };

  const copy = async () => {
    try {
      const { copyTerminalSelection } = await import('./TerminalRenderer');
      if (copyTerminalSelection()) console.info('[KeyboardBar] Copied terminal selection');
    } catch (error) {
      console.error('[KeyboardBar] Copy failed:', error);
    }
  };

  if (!shown) return null;

  const picker = active ? (active === 'ctrl' ? CTRL_PICKER : ALT_PICKER) : null;
  return (
    <>
      {/* Room in the page's flow for the fixed bar (and the on-screen keyboard below it). */}
      <div ref={spacer} aria-hidden="true" data-testid="keyboard-bar-spacer" style={{ flexShrink: 0, height: 0 }} />
      <View nativeID={KEYBOARD_BAR_ID} style={styles.bar} accessibilityRole="toolbar">
        {/* Notes sit in the bar's own flow, so the room the page keeps for the bar covers them. */}
        {interim ? (
          <View style={styles.interim} accessibilityLiveRegion="polite" testID="voice-interim">
            <Text style={styles.interimText}>{interim}</Text>
          </View>
        ) : null}
        {voiceUnsupported || voiceError !== null ? (
          <View style={styles.toast} accessibilityRole="alert" testID="voice-toast">
            <Text style={styles.toastText}>
              {voiceUnsupported ? t('voice_unsupported') : t('voice_error', { error: voiceError ?? '' })}
            </Text>
          </View>
        ) : null}

        <View style={styles.line}>
          <ScrollView horizontal showsHorizontalScrollIndicator={false} style={styles.keys} contentContainerStyle={styles.row}>
            {MAIN_ROW.map((key) => {
              const highlighted = key.modifier !== undefined && key.modifier === active;
              return (
                <Pressable
                  key={key.label}
                  focusable={false}
                  testID={`key-${key.label}`}
                  accessibilityLabel={key.label}
                  accessibilityState={key.modifier ? { selected: highlighted } : undefined}
                  style={({ pressed }) => [styles.key, highlighted && styles.keyActive, pressed && styles.keyPressed]}
                  onPress={() => (key.modifier ? pressModifier(key.modifier) : pickKey(key))}
                >
                  <Text style={[styles.keyText, highlighted && styles.keyTextActive]}>{key.label}</Text>
                </Pressable>
              );
            })}
          </ScrollView>
          <View style={styles.actions}>
            <Pressable
              focusable={false}
              testID="paste-button"
              accessibilityLabel={t('paste_box.title')}
              style={({ pressed }) => [styles.fab, styles.fabPaste, pressed && styles.fabPressed]}
              onPress={() => void paste()}
            >
              <SvgIcon svgInner={CLIPBOARD_ICON} color={theme.legacy.white} size={22} />
            </Pressable>
            <Pressable
              focusable={false}
              testID="copy-button"
              accessibilityLabel={t('copy_button')}
              style={({ pressed }) => [styles.fab, styles.fabCopy, pressed && styles.fabPressed]}
              onPress={() => void copy()}
            >
              <SvgIcon svgInner={COPY_ICON} color={theme.legacy.white} size={22} />
            </Pressable>
            {voiceUnsupported ? null : (
              <Pressable
                focusable={false}
                testID="mic-button"
                accessibilityLabel={listening ? t('voice.stop') : t('voice.start')}
                style={({ pressed }) => [styles.fab, listening ? styles.micListening : styles.micIdle, pressed && styles.fabPressed]}
                onPress={pressMicrophone}
                onLongPress={() => startListening(true)}
              >
                <SvgIcon svgInner={MICROPHONE_ICON} color={listening ? theme.legacy.red : theme.colors.neon} size={24} />
              </Pressable>
            )}
          </View>
        </View>

        <Modal
          visible={pasteBoxOpen}
          animationType="fade"
          backdropColor={theme.legacy.overlay}
          onBackdropPress={() => setPasteBoxOpen(false)}
          onRequestClose={() => setPasteBoxOpen(false)}
          accessibilityLabel={t('paste_box.title')}
          testID="paste-box"
          contentStyle={styles.pasteBox}
        >
          <Text style={styles.pickerTitle}>{t('paste_box.title')}</Text>
          <Text style={styles.pasteHint}>{t('paste_box.hint')}</Text>
          <TextInput
            testID="paste-box-input"
            style={styles.pasteInput}
            value={pasteText}
            onChangeText={setPasteText}
            multiline
            numberOfLines={4}
            autoFocus
            autoCorrect={false}
            autoCapitalize="none"
            spellCheck={false}
            accessibilityLabel={t('paste_box.title')}
          />
          <View style={styles.pasteButtons}>
            <Pressable
              testID="paste-box-cancel"
              style={({ pressed }) => [styles.key, styles.pasteButton, pressed && styles.keyPressed]}
              onPress={() => setPasteBoxOpen(false)}
            >
              <Text style={styles.keyText}>{t('paste_box.cancel')}</Text>
            </Pressable>
            <Pressable
              testID="paste-box-send"
              style={({ pressed }) => [styles.key, styles.pasteButton, styles.pasteSend, pressed && styles.keyPressed]}
              onPress={sendPasteBox}
            >
              <Text style={[styles.keyText, styles.keyTextActive]}>{t('paste_box.send')}</Text>
            </Pressable>
          </View>
        </Modal>
        <Modal
          visible={picker !== null}
          animationType="fade"
          backdropColor={theme.legacy.overlay}
          onBackdropPress={() => setActive(null)}
          onRequestClose={() => setActive(null)}
          accessibilityLabel={active ? PICKER_TITLES[active] : undefined}
          testID="key-picker"
          contentStyle={styles.pickerBox}
        >
          {active ? <Text style={styles.pickerTitle}>{PICKER_TITLES[active]}</Text> : null}
          <ScrollView horizontal showsHorizontalScrollIndicator={false} contentContainerStyle={styles.pickerRow}>
            {(picker ?? []).map((key) => (
              <Pressable
                key={key.label}
                focusable={false}
                testID={`pick-${key.label}`}
                accessibilityLabel={key.label}
                style={({ pressed }) => [styles.key, styles.pickerKey, pressed && styles.keyPressed]}
                onPress={() => pickKey(key)}
              >
                <Text style={styles.keyText}>{key.label}</Text>
              </Pressable>
            ))}
          </ScrollView>
        </Modal>
      </View>
    </>
  );
}

/** The paste, copy and microphone buttons: round, at the bar's right end. */
const ACTION_SIZE = 40;
const ACTION_GAP = 6;
const EDGE = 16;

const styles = StyleSheet.create({
  bar: {
    position: 'fixed',
    left: 0,
    right: 0,
    bottom: 0,
    zIndex: 50,
    backgroundColor: theme.legacy.surface,
    borderTopWidth: 1,
    borderTopColor: theme.legacy.border,
  },
  row: { flexDirection: 'row', alignItems: 'center', gap: 6, paddingHorizontal: 8, paddingVertical: 6 },
  key: {
    minWidth: 36,
    height: 36,
    paddingHorizontal: 10,
    alignItems: 'center',
    justifyContent: 'center',
    backgroundColor: theme.legacy.surfaceRaised,
    borderWidth: 1,
    borderColor: theme.legacy.border,
    borderRadius: 6,
  },
  keyActive: { backgroundColor: theme.legacy.blueBtn, borderColor: theme.legacy.blue },
  keyPressed: { opacity: 0.7, transform: [{ scale: 0.94 }] },
  keyText: {
    fontFamily: theme.fonts.mono,
    fontSize: 12,
    fontWeight: theme.fontWeights.semiBold,
    color: theme.legacy.textBright,
    whiteSpace: 'nowrap',
  },
  keyTextActive: { color: theme.legacy.white },
  line: { flexDirection: 'row', alignItems: 'center' },
  keys: { flex: 1, minWidth: 0 },
  actions: {
    flexDirection: 'row',
    alignItems: 'center',
    gap: ACTION_GAP,
    paddingLeft: 6,
    paddingRight: 8,
    borderLeftWidth: 1,
    borderLeftColor: theme.legacy.border,
  },
  fab: {
    width: ACTION_SIZE,
    height: ACTION_SIZE,
    borderRadius: ACTION_SIZE / 2,
    alignItems: 'center',
    justifyContent: 'center',
  },
  fabPaste: { backgroundColor: theme.legacy.green },
  fabCopy: { backgroundColor: theme.legacy.blueBtn },
  fabPressed: { opacity: 0.8, transform: [{ scale: 0.94 }] },
  micIdle: { backgroundColor: theme.legacy.surface, borderWidth: 2, borderColor: theme.colors.neon },
  micListening: {
    backgroundColor: theme.legacy.redSurface,
    borderWidth: 2,
    borderColor: theme.legacy.red,
    boxShadow: `0 0 20px ${theme.legacy.red}`,
  },
  interim: {
    marginHorizontal: EDGE,
    marginTop: 6,
    padding: 8,
    borderWidth: 1,
    borderColor: theme.colors.neon,
    borderRadius: 8,
    backgroundColor: theme.legacy.overlayDebug,
  },
  interimText: { color: theme.colors.neon, fontFamily: theme.fonts.mono, fontSize: 13, textAlign: 'center' },
  toast: {
    marginHorizontal: EDGE,
    marginTop: 6,
    padding: 6,
    borderWidth: 1,
    borderColor: theme.legacy.redBorder,
    borderRadius: 8,
    backgroundColor: theme.legacy.redSurface,
  },
  toastText: { color: theme.legacy.red, fontSize: 13, textAlign: 'center', fontFamily: theme.fonts.mono },
  pickerBox: {
    backgroundColor: theme.legacy.surface,
    borderWidth: 1,
    borderColor: theme.legacy.border,
    borderRadius: 12,
    padding: 16,
    gap: 12,
    maxWidth: '92%',
    alignItems: 'stretch',
  },
  pickerTitle: { color: theme.legacy.textBright, fontFamily: theme.fonts.mono, fontSize: 14, fontWeight: theme.fontWeights.semiBold },
  pickerRow: { flexDirection: 'row', gap: 8 },
  pickerKey: { minWidth: 48, height: 44 },
  pasteBox: {
    backgroundColor: theme.legacy.surface,
    borderWidth: 1,
    borderColor: theme.legacy.border,
    borderRadius: 12,
    padding: 16,
    gap: 10,
    width: 340,
    maxWidth: '100%',
    alignItems: 'stretch',
  },
  pasteHint: { color: theme.legacy.textSecondary, fontFamily: theme.fonts.mono, fontSize: 12 },
  pasteInput: {
    minHeight: 96,
    padding: 8,
    borderWidth: 1,
    borderColor: theme.legacy.border,
    borderRadius: 6,
    backgroundColor: theme.legacy.bgCanvas,
    color: theme.legacy.textBright,
    fontFamily: theme.fonts.mono,
    fontSize: 13,
  },
  pasteButtons: { flexDirection: 'row', justifyContent: 'flex-end', gap: 8 },
  pasteButton: { height: 40, paddingHorizontal: 16 },
  pasteSend: { backgroundColor: theme.legacy.blueBtn, borderColor: theme.legacy.blue },
});
