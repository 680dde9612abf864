// The life record as the screen shows it. Missing lists read as empty, unusable amounts as
// undefined (shown as "--").
import { t, tPlural } from '../link/catalog';
import { isRecord, numberOf, optionalTextOf, recordsOf, textOf } from './records';

export interface LifeProject {
  slug: string;
  status: string;
  parceiro?: string;
  proximo_passo?: string;
  ambiente: string;
}

export interface LifeTask {
  id: string;
  tarefa: string;
  prioridade: string;
  status: string;
  projeto: string;
  proximo_passo?: string;
}

export interface CalendarEntry {
  title: string;
  status: string;
  date?: string;
  time?: string;
  detail?: string;
}

export interface FixedCost {
  label: string;
  amount?: number;
  due_day?: number;
}

export interface Credit {
  provider: string;
  balance_usd?: number;
}

export interface Finances {
  fixed_costs: FixedCost[];
  ia_credits: Credit[];
  vehicle: string;
  dependents?: number;
}

export interface LifeRecord {
  projects: LifeProject[];
  tasks: LifeTask[];
  calendar: CalendarEntry[];
  finances?: Finances;
}

export const LIFE_TABS = ['projects', 'tasks', 'calendar', 'finances'] as const;
export type LifeTab = (typeof LIFE_TABS)[number];
export const LIFE_TIMEOUT_MS = 10_000;
export const LIFE_UNAVAILABLE = 'LIFE_DATA_UNAVAILABLE';

function readFinances(value: unknown): Finances | undefined {
  if (!isRecord(value)) return undefined;
  return {
    fixed_costs: recordsOf(value.fixed_costs).map((cost) => ({
      label: textOf(cost.label),
      amount: numberOf(cost.amount),
      due_day: numberOf(cost.due_day),
    })),
    ia_credits: recordsOf(value.ia_credits).map((credit) => ({
      provider: textOf(credit.provider),
      balance_usd: numberOf(credit.balance_usd),
    })),
    vehicle: textOf(value.vehicle),
    dependents: numberOf(value.dependents),
  };
}

export function readLifeRecord(message: unknown): LifeRecord {
  const value = isRecord(message) ? message : {};
  return {
    projects: recordsOf(value.projects).map((project) => ({
      slug: textOf(project.slug),
      status: textOf(project.status),
      parceiro: optionalTextOf(project.parceiro),
      proximo_passo: optionalTextOf(project.proximo_passo),
      ambiente: textOf(project.ambiente),
    })),
    tasks: recordsOf(value.tasks).map((task) => ({
      id: textOf(task.id),
      tarefa: textOf(task.tarefa),
      prioridade: textOf(task.prioridade),
      status: textOf(task.status),
      projeto: textOf(task.projeto),
      proximo_passo: optionalTextOf(task.proximo_passo),
    })),
    calendar: recordsOf(value.calendar).map((entry) => ({
      title: textOf(entry.title),
      status: textOf(entry.status),
      date: optionalTextOf(entry.date),
      time: optionalTextOf(entry.time),
      detail: optionalTextOf(entry.detail),
    })),
    finances: readFinances(value.finances),
  };
}


/** "Carro · 2 dependentes": the count by the plural rule of the user's language. */
export function householdText(finances: Pick<Finances, 'vehicle' | 'dependents'>): string {
  const count = finances.dependents;
  const countText = count === undefined ? t('life.dependents_other', { count: '--' }) : tPlural('life.dependents', count);
  return `${finances.vehicle} \u00B7 ${countText}`;
}

export function calendarWhen(entry: Pick<CalendarEntry, 'date' | 'time'>): string | undefined {
  if (entry.date === undefined) return undefined;
  return entry.time === undefined ? entry.date : `${entry.date} ${entry.time}`;
}

/** What the one-shot listener makes of a message while the screen waits. */
export type LifeAnswer =
  | { kind: 'data'; record: LifeRecord }
  | { kind: 'error'; message?: string }
  | { kind: 'other' };

export function classifyLifeMessage(message: unknown): LifeAnswer {
  if (!isRecord(message)) return { kind: 'other' };
  if (message.type === 'life_data') return { kind: 'data', record: readLifeRecord(message) };
  if (message.type === 'error' && message.code === LIFE_UNAVAILABLE) {
    return { kind: 'error', message: optionalTextOf(message.message) };
  }
  return { kind: 'other' };
}
