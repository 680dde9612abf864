// Colour rules of the console screens. Each rule answers a reference to a theme token
// ("colors.neon", "legacy.orange"), so the rules read like their tables and stay testable
// without a page; `resolveColor` turns a reference into the theme's value.

export type ColorRef = `colors.${string}` | `legacy.${string}`;

/** Fleet status dot. */
export function fleetStatusColor(status: unknown): ColorRef {
  if (status === 'running' || status === 'agent_active') return 'colors.neon';
  if (status === 'idle') return 'legacy.orange';
  return 'legacy.muted';
}

/** Workspace status badge. */
export function workspaceStatusColor(status: unknown): ColorRef {
  switch (status) {
    case 'ativo':
      return 'colors.neon';
    case 'pausado':
      return 'legacy.orange';
    case 'manutencao':
      return 'legacy.red';
    default:
      return 'legacy.muted';
  }
}

/** Workspace priority badge. */
export function workspacePriorityColor(priority: unknown): ColorRef {
  switch (priority) {
    case 'caixa':
      return 'legacy.redSoft';
    case 'alta':
      return 'legacy.coral';
    case 'media':
      return 'legacy.orange';
    default:
      return 'legacy.muted';
  }
}

/** Type column of a cockpit timeline row. */
export function timelineTypeColor(eventType: unknown): ColorRef {
  switch (eventType) {
    case 'output':
      return 'colors.neon';
    case 'input':
      return 'legacy.blue';
    case 'spawn':
      return 'legacy.orange';
    case 'agent_completed':
      return 'legacy.coral';
    case 'fallback_status':
      return 'legacy.redBtn';
    default:
      return 'legacy.muted';
  }
}

/** Status dot of a cockpit panel. */
export function panelStatusColor(status: unknown): ColorRef {
  switch (status) {
    case 'running':
      return 'colors.neon';
    case 'idle':
      return 'legacy.orange';
    case 'agent_active':
      return 'legacy.blue';
    case 'pending':
      return 'legacy.placeholder';
    default:
      return 'legacy.muted';
  }
}

function lower(value: unknown): string {
  return typeof value === 'string' ? value.toLowerCase() : '';
}

/** Priority badge of a life task, compared in lower case. */
export function lifePriorityColor(priority: unknown): ColorRef {
  const value = lower(priority);
  if (value === 'critica' || value === 'caixa') return 'legacy.redLife';
  if (value === 'alta') return 'legacy.orangeLife';
  if (value === 'media') return 'legacy.gold';
  return 'legacy.gray';
}

/**
 * Status badge of a life project or task: lower-cased and tested for containment, first match
 * wins (so "inativo" contains "ativo" and is neon too).
 */
export function lifeStatusColor(status: unknown): ColorRef {
  const value = lower(status);
  if (value.includes('ativo') || value.includes('andamento')) return 'colors.neon';
  if (value.includes('concluido') || value.includes('done')) return 'legacy.gray';
  if (value.includes('pendente') || value.includes('iniciado')) return 'legacy.orangeLife';
  if (value.includes('pausado')) return 'legacy.grayDark';
  return 'legacy.gray';
}

/** Status badge of a calendar entry. */
export function calendarStatusColor(status: unknown): ColorRef {
  return status === 'concluido' ? 'legacy.gray' : 'colors.neon';
}

/** An AI credit balance: neon while positive, red at zero or below, grey when unknown. */
export function creditBalanceColor(balance: unknown): ColorRef {
  if (typeof balance !== 'number' || !Number.isFinite(balance)) return 'legacy.gray';
  return balance > 0 ? 'colors.neon' : 'legacy.redLife';
}

export interface ColorGroups {
  colors: Record<string, string>;
  legacy: Record<string, string>;
}

export function resolveColor(ref: ColorRef, groups: ColorGroups): string {
  const dot = ref.indexOf('.');
  const group = ref.slice(0, dot) as keyof ColorGroups;
  return groups[group][ref.slice(dot + 1)] ?? groups.legacy.muted;
}
