import { describe, expect, it } from 'vitest';
import {
  calendarStatusColor,
  creditBalanceColor,
  fleetStatusColor,
  lifePriorityColor,
  lifeStatusColor,
  panelStatusColor,
  resolveColor,
  timelineTypeColor,
  workspacePriorityColor,
  workspaceStatusColor,
  type ColorRef,
} from './colors';

type Rule = (value: unknown) => ColorRef;
const table: Array<[string, unknown, ColorRef, Rule]> = [
  ['fleet', 'running', 'colors.neon', fleetStatusColor],
  ['fleet', 'agent_active', 'colors.neon', fleetStatusColor],
  ['fleet', 'idle', 'legacy.orange', fleetStatusColor],
  ['fleet', 'closed', 'legacy.muted', fleetStatusColor],
  ['fleet', undefined, 'legacy.muted', fleetStatusColor],
  ['workspace status', 'ativo', 'colors.neon', workspaceStatusColor],
  ['workspace status', 'pausado', 'legacy.orange', workspaceStatusColor],
  ['workspace status', 'manutencao', 'legacy.red', workspaceStatusColor],
  ['workspace status', 'arquivado', 'legacy.muted', workspaceStatusColor],
  ['workspace priority', 'caixa', 'legacy.redSoft', workspacePriorityColor],
  ['workspace priority', 'alta', 'legacy.coral', workspacePriorityColor],
  ['workspace priority', 'media', 'legacy.orange', workspacePriorityColor],
  ['workspace priority', 'baixa', 'legacy.muted', workspacePriorityColor],
  ['workspace priority', 'ALTA', 'legacy.muted', workspacePriorityColor],
  ['timeline', 'output', 'colors.neon', timelineTypeColor],
  ['timeline', 'input', 'legacy.blue', timelineTypeColor],
  ['timeline', 'spawn', 'legacy.orange', timelineTypeColor],
  ['timeline', 'agent_completed', 'legacy.coral', timelineTypeColor],
  ['timeline', 'fallback_status', 'legacy.redBtn', timelineTypeColor],
  ['timeline', 'resize', 'legacy.muted', timelineTypeColor],
  ['panel', 'running', 'colors.neon', panelStatusColor],
  ['panel', 'idle', 'legacy.orange', panelStatusColor],
  ['panel', 'agent_active', 'legacy.blue', panelStatusColor],
  ['panel', 'closed', 'legacy.muted', panelStatusColor],
  ['panel', 'pending', 'legacy.placeholder', panelStatusColor],
  ['panel', 'zombie', 'legacy.muted', panelStatusColor],
  ['life priority', 'CAIXA', 'legacy.redLife', lifePriorityColor],
  ['life priority', 'critica', 'legacy.redLife', lifePriorityColor],
  ['life priority', 'Alta', 'legacy.orangeLife', lifePriorityColor],
  ['life priority', 'media', 'legacy.gold', lifePriorityColor],
  ['life priority', 'baixa', 'legacy.gray', lifePriorityColor],
  ['life priority', 42, 'legacy.gray', lifePriorityColor],
  ['life status', 'em andamento', 'colors.neon', lifeStatusColor],
  ['life status', 'Inativo', 'colors.neon', lifeStatusColor],
  ['life status', 'concluido', 'legacy.gray', lifeStatusColor],
  ['life status', 'DONE', 'legacy.gray', lifeStatusColor],
  ['life status', 'nao iniciado', 'legacy.orangeLife', lifeStatusColor],
  ['life status', 'pendente', 'legacy.orangeLife', lifeStatusColor],
  ['life status', 'pausado', 'legacy.grayDark', lifeStatusColor],
  ['life status', 'bloqueado', 'legacy.gray', lifeStatusColor],
  ['calendar', 'concluido', 'legacy.gray', calendarStatusColor],
  ['calendar', 'Concluido', 'colors.neon', calendarStatusColor],
  ['credit', 12, 'colors.neon', creditBalanceColor],
  ['credit', 0, 'legacy.redLife', creditBalanceColor],
  ['credit', -1, 'legacy.redLife', creditBalanceColor],
  ['credit', '5', 'legacy.gray', creditBalanceColor],
];

describe('colour rules', () => {
  it.each(table)('%s: %s -> %s', (_name, value, expected, rule) => {
    expect(rule(value)).toBe(expected);
  });

  it('resolves references against the theme groups, muted for unknown tokens', () => {
    const groups = { colors: { neon: '#39FF88' }, legacy: { orange: '#d29922', muted: '#8b949e' } };
    expect(resolveColor('colors.neon', groups)).toBe('#39FF88');
    expect(resolveColor('legacy.orange', groups)).toBe('#d29922');
    expect(resolveColor('legacy.nothing', groups)).toBe('#8b949e');
  });
});
