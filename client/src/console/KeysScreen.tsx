// Provider keys: one API key per model provider, kept in the credential vault and handed to an
// agent CLI on the host. A key is only ever in a masked field, in the vault and in the one
// `apply_provider` message; nothing here logs it or puts it anywhere else.
import { useEffect, useRef, useState } from 'preact/hooks';
import { t } from '../link/catalog';
import { useSessionStore } from '../link/sessionStore';
import { getVault } from '../link/vault';
import { Pressable, ScrollView, StyleSheet, Text, TextInput, View } from '../ui';
import {
  AGENT_CLIS,
  APPLY_SETTLE_MS,
  applyProviderMessage,
  PROVIDERS,
  vaultEntryName,
  type AgentCliId,
  type ProviderId,
} from './providers';

export interface KeysScreenProps {
  onBack: () => void;
}

interface Entry {
  value: string;
  saved: boolean;
  saving: boolean;
  error: string | null;
  selectedCli: AgentCliId;
  applying: boolean;
  /** null, "ok", or an error text. */
  applyResult: string | null;
}

type Entries = Record<ProviderId, Entry>;

function initialEntry(selectedCli: AgentCliId = 'kimi'): Entry {
  return { value: '', saved: false, saving: false, error: null, selectedCli, applying: false, applyResult: null };
}

function initialEntries(): Entries {
  return Object.fromEntries(PROVIDERS.map((provider) => [provider.id, initialEntry()])) as Entries;
}

function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== '' ? error.message : fallback;
}

export function KeysScreen(props: KeysScreenProps) {
  const connectionState = useSessionStore((state) => state.connectionState);
  const connected = connectionState === 'connected';
  const [entries, setEntries] = useState<Entries>(initialEntries);
  // The latest entries, for async steps that must not act on a stale render.
  const current = useRef(entries);
  current.current = entries;
  const mounted = useRef(true);
  const applyTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const update = (provider: ProviderId, change: Partial<Entry> | ((entry: Entry) => Partial<Entry>)) => {
    if (!mounted.current) return;
    setEntries((all) => {
      const entry = all[provider];
      const next = { ...entry, ...(typeof change === 'function' ? change(entry) : change) };
      const updated = { ...all, [provider]: next };
      current.current = updated;
      return updated;
    });
  };

  useEffect(() => {
    mounted.current = true;
    const timers = applyTimers.current;
    void (async () => {
      const loaded = initialEntries();
      const vault = getVault();
      for (const provider of PROVIDERS) {
        try {
          const value = await vault.get(vaultEntryName(provider.id));
          if (value !== null) loaded[provider.id] = { ...loaded[provider.id], value, saved: true };
        } catch {
          // An unreadable entry shows as empty; the user can type the key again.
        }
      }
      if (!mounted.current) return;
      // Typing that happened while the vault was read wins over what the vault held.
      setEntries((all) => {
        const merged = { ...loaded };
        for (const provider of PROVIDERS) {
          if (all[provider.id].value !== '') merged[provider.id] = all[provider.id];
        }
        current.current = merged;
        return merged;
      });
    })();
    return () => {
      mounted.current = false;
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
    };
  }, []);

  const edit = (provider: ProviderId, value: string) =>
    update(provider, { value, saved: false, error: null, applyResult: null });

  const save = async (provider: ProviderId) => {
    const entry = current.current[provider];
    if (entry.value === '' || entry.saving) return;
    const written = entry.value;
    update(provider, { saving: true, error: null });
    try {
      await getVault().set(vaultEntryName(provider), written);
      // Saved means the vault holds exactly what the field shows: an edit made during the
      // write leaves the entry unsaved.
      update(provider, (latest) => ({ saving: false, saved: latest.value === written }));
    } catch {
      update(provider, { saving: false, error: t('keys.error_save') });
    }
  };

  const remove = async (provider: ProviderId) => {
    try {
      await getVault().remove(vaultEntryName(provider));
      update(provider, (latest) => initialEntry(latest.selectedCli));
    } catch {
      update(provider, { error: t('keys.error_remove') });
    }
  };

  const chooseCli = (provider: ProviderId, cli: AgentCliId) => update(provider, { selectedCli: cli, applyResult: null });

  const apply = async (provider: ProviderId) => {
    const entry = current.current[provider];
    if (entry.value === '') return;
    const store = useSessionStore.getState();
    if (store.connectionState !== 'connected') {
      update(provider, { applyResult: t('keys.no_connection') });
      return;
    }
    update(provider, { applying: true, applyResult: null });
    try {
      let apiKey = entry.value;
      if (entry.saved) {
        const stored = await getVault().get(vaultEntryName(provider));
        if (stored) apiKey = stored;
      }
      useSessionStore.getState().sendMessage(applyProviderMessage(entry.selectedCli ?? 'kimi', provider, apiKey));
      const timer = setTimeout(() => {
        applyTimers.current.delete(timer);
        update(provider, { applying: false, applyResult: 'ok' });
      }, APPLY_SETTLE_MS);
      applyTimers.current.add(timer);
    } catch (error) {
      update(provider, { applying: false, applyResult: errorText(error, t('keys.apply_error')) });
    }
  };

  return (
    <View style={styles.screen}>
      <View style={styles.header}>
        <Pressable style={styles.backButton} onPress={props.onBack} accessibilityLabel={t('back')}>
          <Text style={styles.backText}>{`< ${t('back')}`}</Text>
        </Pressable>
        <Text style={styles.title} accessibilityRole="header" numberOfLines={1}>
          {t('keys.title')}
        </Text>
        <View style={styles.headerSpacer} />
      </View>
      <ScrollView style={styles.scroll} contentContainerStyle={styles.scrollContent}>
        <View style={styles.warning}>
          <Text style={styles.warningText}>{t('keys.vault_unavailable')}</Text>
        </View>
        {!connected && (
          <View style={styles.warning} accessibilityRole="alert">
            <Text style={styles.warningText}>{t('keys.no_connection')}</Text>
          </View>
        )}
        {PROVIDERS.map((provider) => {
          const entry = entries[provider.id];
          const label = t(provider.labelKey);
          return (
            <View key={provider.id} style={styles.card} className="provider-card" accessibilityLabel={label}>
              <Text style={styles.providerLabel}>{label}</Text>
              <TextInput
                style={styles.keyInput}
                value={entry.value}
                onChangeText={(value) => edit(provider.id, value)}
                placeholder={t('keys.paste_key')}
                placeholderTextColor="#484f58"
                secureTextEntry
                autoCapitalize="none"
                autoCorrect={false}
                spellCheck={false}
                autoComplete="off"
                accessibilityLabel={`${label} API key`}
              />
              {entry.saved && <Text style={styles.okText}>{t('keys.saved')}</Text>}
              {entry.error !== null && <Text style={styles.errorText}>{entry.error}</Text>}
              {entry.applyResult === 'ok' && <Text style={styles.okText}>{t('keys.applied')}</Text>}
              {entry.applyResult !== null && entry.applyResult !== 'ok' && (
                <Text style={styles.errorText} accessibilityRole="alert">
                  {entry.applyResult}
                </Text>
              )}
              <View style={styles.buttonRow}>
                <Pressable
                  style={[styles.button, styles.saveButton, (entry.value === '' || entry.saving) && styles.disabled]}
                  disabled={entry.value === '' || entry.saving}
                  onPress={() => void save(provider.id)}
                  accessibilityLabel={`${t('keys.save')} ${label}`}
                >
                  <Text style={styles.buttonText}>{entry.saving ? '...' : t('keys.save')}</Text>
                </Pressable>
                {entry.saved && (
                  <Pressable
                    style={[styles.button, styles.removeButton]}
                    onPress={() => void remove(provider.id)}
                    accessibilityLabel={`${t('keys.remove')} ${label}`}
                  >
                    <Text style={styles.buttonText}>{t('keys.remove')}</Text>
                  </Pressable>
                )}
              </View>
              {entry.saved && (
                <View style={styles.applySection}>
                  <Text style={styles.selectLabel}>{t('keys.select_cli')}</Text>
                  <View style={styles.cliRow} accessibilityRole="radiogroup">
                    {AGENT_CLIS.map((cli) => {
                      const selected = entry.selectedCli === cli.id;
                      return (
                        <Pressable
                          key={cli.id}
                          style={[styles.cliOption, selected && styles.cliSelected]}
                          onPress={() => chooseCli(provider.id, cli.id)}
                          accessibilityRole="radio"
                          accessibilityState={{ checked: selected }}
                        >
                          <Text style={[styles.cliText, selected && styles.cliTextSelected]}>{t(cli.labelKey)}</Text>
                        </Pressable>
                      );
                    })}
                  </View>
                  <Pressable
                    style={[styles.button, styles.applyButton, (entry.applying || !connected) && styles.disabled]}
                    disabled={entry.applying || !connected}
                    onPress={() => void apply(provider.id)}
                    accessibilityLabel={`${t('keys.apply')} ${label}`}
                  >
                    <Text style={styles.buttonText}>{entry.applying ? '...' : t('keys.apply')}</Text>
                  </Pressable>
                </View>
              )}
            </View>
          );
        })}
      </ScrollView>
    </View>
  );
}

// This screen draws with fixed colours and the generic monospace family.
const mono = 'monospace';
const styles = StyleSheet.create({
  screen: { flex: 1, backgroundColor: '#0d1117', minHeight: 0, width: '100%', height: '100%' },
  header: {
    flexDirection: 'row',
    alignItems: 'center',
    paddingHorizontal: 16,
    paddingVertical: 12,
    borderBottomWidth: 1,
    borderBottomStyle: 'solid',
    borderBottomColor: '#30363d',
  },
  backButton: { width: 80, minHeight: 44, justifyContent: 'center' },
  backText: { fontFamily: mono, fontSize: 14, color: '#58a6ff' },
  title: { flex: 1, textAlign: 'center', fontSize: 18, fontWeight: 'bold', color: '#f0f6fc', fontFamily: mono },
  headerSpacer: { width: 80 },
  scroll: { flex: 1, minHeight: 0 },
  scrollContent: { padding: 16, paddingBottom: 32 },
  warning: {
    backgroundColor: '#3d2817',
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: '#8b6914',
    borderRadius: 8,
    padding: 12,
    marginBottom: 12,
  },
  warningText: { color: '#d29922', fontFamily: mono, fontSize: 12 },
  card: {
    backgroundColor: '#161b22',
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: '#30363d',
    borderRadius: 8,
    padding: 16,
    marginBottom: 16,
    gap: 8,
  },
  providerLabel: { fontSize: 15, fontWeight: '600', color: '#f0f6fc', fontFamily: mono },
  keyInput: {
    backgroundColor: '#0d1117',
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: '#30363d',
    borderRadius: 6,
    fontFamily: mono,
    fontSize: 13,
    color: '#e6edf3',
    padding: 10,
  },
  okText: { color: '#3fb950', fontFamily: mono, fontSize: 11 },
  errorText: { color: '#f85149', fontFamily: mono, fontSize: 11 },
  buttonRow: { flexDirection: 'row', gap: 8 },
  button: { borderRadius: 6, paddingHorizontal: 16, paddingVertical: 10, alignItems: 'center' },
  saveButton: { backgroundColor: '#238636' },
  removeButton: { backgroundColor: '#da3633' },
  applyButton: { backgroundColor: '#1f6feb', alignSelf: 'flex-start' },
  disabled: { opacity: 0.5 },
  buttonText: { color: '#FFFFFF', fontSize: 13, fontWeight: '600', fontFamily: mono },
  applySection: { borderTopWidth: 1, borderTopStyle: 'solid', borderTopColor: '#30363d', paddingTop: 12, marginTop: 4, gap: 8 },
  selectLabel: { color: '#8b949e', fontFamily: mono, fontSize: 12 },
  cliRow: { flexDirection: 'row', gap: 8 },
  cliOption: {
    flex: 1,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: '#30363d',
    backgroundColor: '#0d1117',
    borderRadius: 6,
    paddingVertical: 8,
    alignItems: 'center',
  },
  cliSelected: { borderColor: '#58a6ff', backgroundColor: '#1f3a5f' },
  cliText: { color: '#8b949e', fontFamily: mono, fontSize: 12 },
  cliTextSelected: { color: '#58a6ff', fontWeight: '600' },
});
