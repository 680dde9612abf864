// Cockpit logic that needs no page: filling the panels from the fleet, the session chips, the
// pager figures, and how a timeline event reads in its row.
import { emptyPanel, PANEL_COUNT, TIMELINE_PAGE_SIZE, type CockpitPanel, type TimelineEvent } from './cockpitStore';
import { t, tPlural } from '../link/catalog';
import { isRecord, recordsOf, textOf } from './records';
import { readFleetSessions, sessionTitle } from './fleet';

/** The first four fleet sessions in list order, then empty slots. */
export function panelsFromFleet(sessions: unknown): CockpitPanel[] {
  const placed = readFleetSessions(sessions)
    .filter((session) => session.id !== '')
    .slice(0, PANEL_COUNT)
    .map((session) => ({
      id: session.id,
      label: session.agent || session.shell ? sessionTitle(session) : '',
      status: session.status,
    }));
  return Array.from({ length: PANEL_COUNT }, (_, slot) => placed[slot] ?? emptyPanel(slot));
}

export function samePanels(a: CockpitPanel[], b: CockpitPanel[]): boolean {
  return (
    a.length === b.length &&
    a.every((panel, index) => {
      const other = b[index];
      return panel.id === other.id && panel.label === other.label && panel.status === other.status;
    })
  );
}

export function isActivePanel(panel: CockpitPanel | undefined): panel is CockpitPanel {
  return panel !== undefined && panel.status !== 'pending';
}

/** Session ids of the panels that hold a session, in panel order. */
export function sessionChips(panels: CockpitPanel[]): string[] {
  return panels.filter(isActivePanel).map((panel) => panel.id);
}

export function panelTitle(panel: CockpitPanel): string {
  return panel.label !== '' ? panel.label : t('cockpit.session', { id: panel.id.slice(0, 8) });
}

const KNOWN_PANEL_STATUSES = new Set(['running', 'idle', 'agent_active', 'closed', 'pending']);

/** The panel status in the user's language; a status the client does not know reads as sent. */
export function panelStatusText(status: string): string {
  return KNOWN_PANEL_STATUSES.has(status) ? t(`cockpit.status_${status}`) : status;
}

/** "51-100 / 230": first and last event of the page, one-based, and the total. */
export function pageCountText(offset: number, total: number, limit = TIMELINE_PAGE_SIZE): string {
  return `${offset + 1}-${Math.min(offset + limit, total)} / ${total}`;
}

export function hasPager(total: number, limit = TIMELINE_PAGE_SIZE): boolean {
  return total > limit;
}

export function previousPageOffset(offset: number, limit = TIMELINE_PAGE_SIZE): number {
  return Math.max(0, offset - limit);
}

/** The last page always holds the last `limit` events, so its offset need not be a multiple. */
export function nextPageOffset(offset: number, total: number, limit = TIMELINE_PAGE_SIZE): number {
  return Math.min(Math.max(0, total - limit), offset + limit);
}

/** Fill of the pager track, in per cent. */
export function pagerProgress(offset: number, total: number, limit = TIMELINE_PAGE_SIZE): number {
  if (total <= 0) return 0;
  return Math.min(100, ((offset + limit) / total) * 100);
}

const PREVIEW_LENGTH = 80;

// Terminal control sequences: OSC (to BEL or ST), DCS/SOS/PM/APC strings (to ST), CSI, and the
// two- and three-byte escapes (charset choice, keypad modes, save/restore cursor).
const CONTROL_SEQUENCE =
  // eslint-disable-next-line no-control-regex
  /\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)?|\x1b[PX^_][^\x1b]*(?:\x1b\\)?|\x1b\[[0-?]*[ -/]*[@-~]?|\x1b[ -/]*[0-~]?|\x9b[0-?]*[ -/]*[@-~]?/g;
// Line breaks and tabs read as a blank; every other control character is dropped.
const LINE_BREAKS = /[\r\n\t\v\f]+/g;
// eslint-disable-next-line no-control-regex
const OTHER_CONTROLS = /[\x00-\x1f\x7f-\x9f]/g;

/**
 * Terminal output as plain text for one line of a row: control sequences removed (never shown as
 * escape glyphs), line breaks as single blanks, runs of blanks folded.
 */
export function plainTerminalText(data: string): string {
  return data
    .replace(CONTROL_SEQUENCE, '')
    .replace(LINE_BREAKS, ' ')
    .replace(OTHER_CONTROLS, '')
    .replace(/ {2,}/g, ' ')
    .trim();
}

/** What a row shows of `event_data`. */
export function eventPreview(eventData: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(eventData);
  } catch {
    return plainTerminalText(eventData).slice(0, PREVIEW_LENGTH);
  }
  if (typeof parsed !== 'object' || parsed === null) return plainTerminalText(eventData);
  const object = parsed as Record<string, unknown>;
  if (typeof object.bytes === 'number' && Number.isFinite(object.bytes) && object.bytes >= 0) {
    return tPlural('cockpit.bytes', object.bytes);
  }
  if (typeof object.data === 'string' && object.data !== '') {
    return plainTerminalText(object.data).slice(0, PREVIEW_LENGTH);
  }
  if (object.message !== undefined && object.message !== null && object.message !== '') {
    return plainTerminalText(typeof object.message === 'string' ? object.message : JSON.stringify(object.message));
  }
  return JSON.stringify(parsed).slice(0, PREVIEW_LENGTH);
}

const TIME_FORMAT = new Intl.DateTimeFormat('pt-BR', {
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
});

/** Local time "14:03:27" in the Brazilian format whatever the user's language. */
export function eventTime(timestamp: unknown): string {
  const date =
    typeof timestamp === 'number' || typeof timestamp === 'string' ? new Date(timestamp) : new Date(NaN);
  return Number.isNaN(date.getTime()) ? '--:--:--' : TIME_FORMAT.format(date);
}

export function readTimelineEvents(value: unknown): TimelineEvent[] {
  return recordsOf(value).map((record) => {
    const data = record.event_data;
    const event: TimelineEvent = {
      timestamp: record.timestamp,
      event_type: textOf(record.event_type),
      event_data:
        typeof data === 'string' ? data : data === undefined ? '' : (JSON.stringify(data) ?? ''),
    };
    if (typeof record.id === 'string' || typeof record.id === 'number') event.id = record.id;
    return event;
  });
}

export interface TimelineReply {
  events: TimelineEvent[];
  total: number;
}

/**
 * The host's `timeline` reply for the selected session, or null when the message is something
 * else or belongs to another session (a late answer to an earlier selection). A missing or
 * unusable total counts the events received.
 */
export function readTimelineReply(message: unknown, selectedSessionId: string | null): TimelineReply | null {
  if (!isRecord(message) || message.type !== 'timeline') return null;
  if (selectedSessionId === null || message.session_id !== selectedSessionId) return null;
  const events = readTimelineEvents(message.events);
  const total =
    typeof message.total === 'number' && Number.isFinite(message.total) && message.total >= 0
      ? Math.floor(message.total)
      : events.length;
  return { events, total };
}

export function timelineQuery(sessionId: string, offset: number) {
  return { type: 'timeline_query', session_id: sessionId, limit: TIMELINE_PAGE_SIZE, offset };
}
