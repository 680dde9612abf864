// Workspaces: the host's project workspaces, each opened in the terminal with a press, and an
// editor for status, partner, next step and priority that shows the edit at once.
import { useMemo, useState } from 'preact/hooks';
import { t } from '../link/catalog';
import type { Workspace as StoredWorkspace } from '../link/protocol';
import { useSessionStore } from '../link/sessionStore';
import { theme } from '../theme';
import { Modal, Pressable, ScrollView, StyleSheet, Text, TextInput, View } from '../ui';
import { workspacePriorityColor, workspaceStatusColor } from './colors';
import { EMPTY_LIST_GRACE_MS } from './fleet';
import { useHostRequest, useLoadingEnd } from './hooks';
import { Badge, color, consoleStyles, ConsoleHeader, EmptyBox, ErrorBox, LoadingScreen, useGrowingList } from './parts';
import {
  formFor,
  mergeEdit,
  readWorkspaces,
  updateMessage,
  WORKSPACE_PRIORITIES,
  WORKSPACE_STATUSES,
  type ShownWorkspace,
  type WorkspaceForm,
} from './workspaces';

const { legacy, fonts } = theme;

export interface WorkspacesScreenProps {
  onBack: () => void;
  /** Receives the whole record; the shell keeps its `cwd` and `cli`. */
  onOpenWorkspace: (workspace: StoredWorkspace) => void;
}

export function WorkspacesScreen(props: WorkspacesScreenProps) {
  const connectionState = useSessionStore((state) => state.connectionState);
  const stored = useSessionStore((state) => state.workspaces);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<ShownWorkspace | null>(null);
  const [form, setForm] = useState<WorkspaceForm>({ status: 'ativo', parceiro: '', proximo_passo: '', prioridade: 'media' });
  const connected = connectionState === 'connected';

  useHostRequest({ type: 'workspaces_list' }, null, connectionState, { setLoading, setError, reloadShowsLoading: false });

  const workspaces = useMemo(() => readWorkspaces(stored), [stored]);
  useLoadingEnd(stored, workspaces.length > 0, connected, EMPTY_LIST_GRACE_MS, () => setLoading(false));
  const { count, sentinel } = useGrowingList(workspaces.length);

  const openEditor = (workspace: ShownWorkspace) => {
    setForm(formFor(workspace.view));
    setEditing(workspace);
  };
  const save = () => {
    if (!editing) return;
    const store = useSessionStore.getState();
    store.sendMessage(updateMessage(editing.view.id, form) as { type: string });
    store.setWorkspaces(mergeEdit(store.workspaces, editing.record, form) as StoredWorkspace[]);
    setEditing(null);
  };
  const change = (field: keyof WorkspaceForm) => (value: string) => setForm((current) => ({ ...current, [field]: value }));

  if (loading) return <LoadingScreen title={t('workspaces.title')} text={t('workspaces.loading')} onBack={props.onBack} />;

  return (
    <View style={consoleStyles.screen}>
      <ConsoleHeader title={t('workspaces.title')} backLabel={t('back')} onBack={props.onBack} />
      <ScrollView style={consoleStyles.scroll} contentContainerStyle={consoleStyles.scrollContent}>
        {error !== null && <ErrorBox text={error} />}
        {workspaces.length === 0 && error === null && <EmptyBox text={t('workspaces.empty')} />}
        {workspaces.slice(0, count).map((workspace, index) => (
          <WorkspaceCard
            key={index}
            workspace={workspace}
            onOpen={() => props.onOpenWorkspace(workspace.record as StoredWorkspace)}
            onEdit={() => openEditor(workspace)}
          />
        ))}
        {sentinel}
      </ScrollView>
      <Modal
        visible={editing !== null}
        animationType="slide"
        backdropColor={legacy.overlay}
        onBackdropPress={() => setEditing(null)}
        onRequestClose={() => setEditing(null)}
        contentStyle={styles.dialog}
        accessibilityLabel={t('workspace_edit')}
      >
        <Text style={styles.dialogTitle} numberOfLines={2}>{`${t('workspace_edit')} - ${editing?.view.nome ?? ''}`}</Text>
        <ScrollView style={styles.form} contentContainerStyle={styles.formContent}>
          <Text style={styles.label}>{t('workspace_status')}</Text>
          <OptionRow
            values={WORKSPACE_STATUSES}
            selected={form.status}
            labelOf={(value) => t(`workspace_status_${value}`)}
            onSelect={change('status')}
          />
          <Text style={styles.label}>{t('workspace_parceiro')}</Text>
          <TextInput
            style={styles.input}
            value={form.parceiro}
            onChangeText={change('parceiro')}
            placeholder={t('workspace_parceiro_placeholder')}
            placeholderTextColor={legacy.placeholder}
            autoCapitalize="none"
            autoCorrect={false}
            accessibilityLabel={t('workspace_parceiro')}
          />
          <Text style={styles.label}>{t('workspace_proximo_passo')}</Text>
          <TextInput
            style={styles.input}
            value={form.proximo_passo}
            onChangeText={change('proximo_passo')}
            placeholder={t('workspace_proximo_passo_placeholder')}
            placeholderTextColor={legacy.placeholder}
            autoCapitalize="none"
            autoCorrect={false}
            accessibilityLabel={t('workspace_proximo_passo')}
          />
          <Text style={styles.label}>{t('workspace_prioridade')}</Text>
          <OptionRow
            values={WORKSPACE_PRIORITIES}
            selected={form.prioridade}
            labelOf={(value) => t(`workspace_prioridade_${value}`)}
            onSelect={change('prioridade')}
          />
        </ScrollView>
        <View style={styles.dialogButtons}>
          <Pressable style={[styles.dialogButton, styles.cancelButton]} onPress={() => setEditing(null)}>
            <Text style={styles.cancelText}>{t('workspace_cancel')}</Text>
          </Pressable>
          <Pressable style={[styles.dialogButton, styles.saveButton]} onPress={save}>
            <Text style={styles.saveText}>{t('workspace_save')}</Text>
          </Pressable>
        </View>
      </Modal>
    </View>
  );
}

// The card opens its workspace wherever it is pressed, except on its edit button. The open
// control fills the card beneath its content rather than holding it, so no control holds another
// (for screen readers and keyboards a button inside a button is broken); the content lets
// pointer input through to it.
function WorkspaceCard(props: { workspace: ShownWorkspace; onOpen: () => void; onEdit: () => void }) {
  const { view } = props.workspace;
  return (
    <View
      style={[styles.card, view.cor !== undefined && { borderLeftWidth: 4, borderLeftColor: view.cor }]}
      className="workspace-card"
    >
      <Pressable
        style={styles.openArea}
        onPress={props.onOpen}
        accessibilityLabel={`${t('workspaces.open')} ${view.nome}`}
        className="workspace-open"
      />
      <View style={styles.cardRow} pointerEvents="box-none">
        <View style={styles.info} pointerEvents="none">
          <View style={styles.topRow}>
            <Text style={styles.name} numberOfLines={1}>
              {view.nome}
            </Text>
            {view.status !== undefined && (
              <Badge
                text={t(`workspace_status_${view.status}`)}
                background={color(workspaceStatusColor(view.status))}
              />
            )}
            {view.prioridade !== undefined && (
              <Badge
                text={t(`workspace_prioridade_${view.prioridade}`)}
                background={color(workspacePriorityColor(view.prioridade))}
              />
            )}
          </View>
          {view.cli !== undefined && <Text style={styles.cli}>{`${t('workspaces.cli')} ${view.cli}`}</Text>}
          <Text style={styles.cwd} numberOfLines={1}>
            {view.cwd}
          </Text>
          {view.parceiro !== undefined && (
            <Text style={styles.partner}>{`${t('workspace_parceiro')} ${view.parceiro}`}</Text>
          )}
          {view.proximo_passo !== undefined && (
            <Text style={styles.note}>{`${t('workspace_proximo_passo')} ${view.proximo_passo}`}</Text>
          )}
        </View>
        <View style={styles.actions} pointerEvents="box-none">
          <Pressable style={styles.editButton} onPress={props.onEdit} accessibilityLabel={`${t('workspace_edit')} ${view.nome}`}>
            <Text style={styles.editText}>{t('workspace_edit')}</Text>
          </Pressable>
          <View style={styles.openPill} pointerEvents="none" accessibilityElementsHidden>
            <Text style={styles.openText}>{t('workspaces.open')}</Text>
          </View>
        </View>
      </View>
    </View>
  );
}

function OptionRow(props: {
  values: readonly string[];
  selected: string;
  labelOf: (value: string) => string;
  onSelect: (value: string) => void;
}) {
  return (
    <View style={styles.options} accessibilityRole="radiogroup">
      {props.values.map((value) => {
        const selected = value === props.selected;
        return (
          <Pressable
            key={value}
            style={[styles.option, selected && styles.optionSelected]}
            onPress={() => props.onSelect(value)}
            accessibilityRole="radio"
            accessibilityState={{ checked: selected }}
          >
            <Text style={[styles.optionText, selected && styles.optionTextSelected]}>{props.labelOf(value)}</Text>
          </Pressable>
        );
      })}
    </View>
  );
}

const styles = StyleSheet.create({
  card: {
    backgroundColor: legacy.surface,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    borderRadius: 8,
    padding: 16,
    marginBottom: 12,
  },
  openArea: { position: 'absolute', top: 0, left: 0, right: 0, bottom: 0, borderRadius: 8 },
  cardRow: { flexDirection: 'row', alignItems: 'center', gap: 12 },
  info: { flex: 1, flexShrink: 1, gap: 4 },
  topRow: { flexDirection: 'row', alignItems: 'center', gap: 6, flexWrap: 'wrap' },
  name: { fontSize: 16, fontWeight: '600', color: legacy.textWhite, fontFamily: fonts.mono, flexShrink: 1 },
  cli: { fontFamily: fonts.mono, fontSize: 11, color: legacy.blue },
  cwd: { fontFamily: fonts.mono, fontSize: 10, color: legacy.muted },
  partner: { fontFamily: fonts.mono, fontSize: 10, color: legacy.muted, fontStyle: 'italic' },
  note: { fontFamily: fonts.mono, fontSize: 10, color: legacy.muted },
  actions: { alignItems: 'center', gap: 8 },
  editButton: {
    backgroundColor: legacy.surfaceRaised,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    borderRadius: 6,
    paddingHorizontal: 10,
    paddingVertical: 6,
  },
  editText: { color: legacy.blue, fontSize: 11, fontFamily: fonts.mono },
  openPill: { backgroundColor: legacy.green, borderRadius: 12, paddingHorizontal: 12, paddingVertical: 4 },
  openText: { color: legacy.white, fontSize: 13, fontFamily: fonts.mono },
  dialog: {
    backgroundColor: legacy.surfaceBrand,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.borderBrand,
    borderRadius: 12,
    width: '90%',
    maxHeight: '80%',
    padding: 20,
    alignItems: 'stretch',
    justifyContent: 'flex-start',
  },
  dialogTitle: { color: legacy.textWhite, fontFamily: fonts.mono, fontSize: 16, fontWeight: 'bold', marginBottom: 12 },
  form: { flexShrink: 1, minHeight: 0 },
  formContent: { gap: 8, paddingBottom: 8 },
  label: { color: legacy.muted, fontFamily: fonts.mono, fontSize: 12, marginTop: 4 },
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
  },
  options: { flexDirection: 'row', flexWrap: 'wrap', gap: 8 },
  option: {
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    backgroundColor: legacy.bgCanvas,
    borderRadius: 6,
    paddingHorizontal: 12,
    paddingVertical: 8,
  },
  optionSelected: { backgroundColor: legacy.green, borderColor: legacy.green },
  optionText: { color: legacy.muted, fontFamily: fonts.mono, fontSize: 12 },
  optionTextSelected: { color: legacy.white, fontWeight: '600' },
  dialogButtons: { flexDirection: 'row', gap: 12, marginTop: 16 },
  dialogButton: { flex: 1, borderRadius: 8, paddingVertical: 12, alignItems: 'center' },
  cancelButton: { backgroundColor: legacy.surfaceRaised, borderWidth: 1, borderStyle: 'solid', borderColor: legacy.border },
  saveButton: { backgroundColor: legacy.green },
  cancelText: { color: legacy.muted, fontFamily: fonts.mono, fontSize: 13 },
  saveText: { color: legacy.white, fontFamily: fonts.mono, fontSize: 13, fontWeight: '600' },
});
