// The fleet list as the screen shows it.
import { agentIcon, optionalTextOf, recordsOf, textOf, numberOf } from './records';

export interface FleetSession {
  id: string;
  agent?: string;
  shell: string;
  status: string;
  cwd?: string;
  started_at?: number;
  idle_ms?: number;
}

export const POLL_PERIOD_MS = 10_000;
export const EMPTY_LIST_GRACE_MS = 5_000;

/** Epoch milliseconds; an ISO date text is accepted too. */
function startTimeOf(value: unknown): number | undefined {
  if (typeof value === 'string' && value !== '') {
    const parsed = Date.parse(value);
    return Number.isNaN(parsed) ? undefined : parsed;
  }
  return numberOf(value);
}

export function readFleetSessions(value: unknown): FleetSession[] {
  return recordsOf(value).map((record) => ({
    id: textOf(record.id),
    agent: optionalTextOf(record.agent),
    shell: textOf(record.shell),
    status: textOf(record.status),
    cwd: optionalTextOf(record.cwd),
    started_at: startTimeOf(record.started_at),
    idle_ms: numberOf(record.idle_ms),
  }));
}

/** "kimi • bash", or the shell alone when there is no agent. */
export function sessionTitle(session: Pick<FleetSession, 'agent' | 'shell'>): string {
  return session.agent ? `${session.agent} \u2022 ${session.shell}` : session.shell;
}

export function sessionIcon(session: Pick<FleetSession, 'agent'>): string {
  return agentIcon(session.agent);
}

/** Milliseconds since `started_at`, or undefined when the host gave no start time. */
export function uptimeMs(session: Pick<FleetSession, 'started_at'>, now: number): number | undefined {
  return session.started_at === undefined ? undefined : now - session.started_at;
}

/** The `spawn` request of the new-session dialog; the directory goes as typed. */
export function spawnMessage(cwd: string, agent: string) {
  return { type: 'spawn', cwd, agent, cols: 120, rows: 40, comfortCols: 120 };
}

/** The request that ends session `sessionId` on the host (its program is hung up). */
export function closeSessionMessage(sessionId: string) {
  return { type: 'close_session', session_id: sessionId };
}

/**
 * The host's answer to `close_session` for `sessionId`: "closed" once a `sessions_list` no longer
 * holds it (or a `session_status` says it closed), the text of a refusal naming it (or of an
 * older host that does not know the message), or null for anything else.
 */
export function closeAnswer(message: unknown, sessionId: string): 'closed' | { error: string } | null {
  if (message === null || typeof message !== 'object' || Array.isArray(message)) return null;
  const record = message as { type?: unknown; code?: unknown; message?: unknown; session_id?: unknown; sessions?: unknown; status?: unknown };
  if (record.type === 'sessions_list') {
    if (!Array.isArray(record.sessions)) return null;
    return readFleetSessions(record.sessions).some((session) => session.id === sessionId) ? null : 'closed';
  }
  if (record.type === 'session_status') {
    return record.session_id === sessionId && record.status === 'closed' ? 'closed' : null;
  }
  if (record.type !== 'error') return null;
  const text = typeof record.message === 'string' ? record.message : '';
  const naming = record.session_id === sessionId;
  const unknownType = record.code === 'UNKNOWN_TYPE' && text.includes('close_session');
  if (!naming && !unknownType) return null;
  return { error: text !== '' ? text : String(record.code ?? '') };
}
