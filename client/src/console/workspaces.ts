// Workspace records, their badges and the edit form.
import { optionalTextOf, recordsOf, textOf, type UnknownRecord } from './records';

export interface Workspace {
  id: string;
  nome: string;
  cor?: string;
  status?: string;
  prioridade?: string;
  cli?: string;
  cwd: string;
  parceiro?: string;
  proximo_passo?: string;
}

export const WORKSPACE_STATUSES = ['ativo', 'pausado', 'manutencao'] as const;
export const WORKSPACE_PRIORITIES = ['caixa', 'alta', 'media', 'baixa'] as const;

export interface WorkspaceForm {
  status: string;
  parceiro: string;
  proximo_passo: string;
  prioridade: string;
}

export interface ShownWorkspace {
  /** The record as the host sent it; `onOpenWorkspace` and the local update get this one. */
  record: UnknownRecord;
  view: Workspace;
}

export function readWorkspaces(value: unknown): ShownWorkspace[] {
  return recordsOf(value).map((record) => ({
    record,
    view: {
      id: textOf(record.id),
      nome: textOf(record.nome),
      cor: optionalTextOf(record.cor),
      status: optionalTextOf(record.status),
      prioridade: optionalTextOf(record.prioridade),
      cli: optionalTextOf(record.cli),
      cwd: textOf(record.cwd),
      parceiro: optionalTextOf(record.parceiro),
      proximo_passo: optionalTextOf(record.proximo_passo),
    },
  }));
}

export function formFor(workspace: Workspace): WorkspaceForm {
  return {
    status: workspace.status ?? 'ativo',
    parceiro: workspace.parceiro ?? '',
    proximo_passo: workspace.proximo_passo ?? '',
    prioridade: workspace.prioridade ?? 'media',
  };
}

/** The `workspaces_update` message; an empty partner or next step is left out. */
export function updateMessage(workspaceId: string, form: WorkspaceForm): UnknownRecord {
  const message: UnknownRecord = {
    type: 'workspaces_update',
    workspaceId,
    status: form.status,
    prioridade: form.prioridade,
  };
  if (form.parceiro !== '') message.parceiro = form.parceiro;
  if (form.proximo_passo !== '') message.proximo_passo = form.proximo_passo;
  return message;
}

/** The list with `edited` replaced by a copy that carries the form's four fields. */
export function mergeEdit(list: unknown, edited: UnknownRecord, form: WorkspaceForm): unknown[] {
  const items = Array.isArray(list) ? list : [];
  return items.map((item) => (item === edited ? { ...edited, ...form } : item));
}
