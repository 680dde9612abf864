// State of the cockpit: the four terminal panels, the selected session's timeline page, the
// recent alerts and the cockpit mode flag that the application shell toggles. A vanilla store
// (importable from Node tests) with a thin selector hook on top; list fields are always replaced.
import { createStore } from 'zustand/vanilla';
import { useSyncExternalStore } from '../ui/kit';

export interface CockpitPanel {
  /** "panel-N" while the slot is empty; the session id once a session is placed in it. */
  id: string;
  label: string;
  /** "pending", "running", "idle", "agent_active", "closed" or any other word from the host. */
  status: string;
}

export interface TimelineEvent {
  id?: string | number;
  /** Epoch milliseconds or any text the date parser accepts. */
  timestamp: unknown;
  event_type: string;
  /** Usually a JSON text. */
  event_data: string;
}

export interface CockpitAlertMessage {
  id: string;
  [field: string]: unknown;
}

export interface CockpitAlert {
  message: CockpitAlertMessage;
  /** Epoch milliseconds when the entry was added. */
  timestamp: number;
}

export const PANEL_COUNT = 4;
export const TIMELINE_PAGE_SIZE = 50;
export const MAX_ALERTS = 20;

export interface CockpitState {
  panels: CockpitPanel[];
  timelineEvents: TimelineEvent[];
  timelineTotal: number;
  selectedSessionId: string | null;
  timelineLimit: number;
  timelineOffset: number;
  alerts: CockpitAlert[];
  cockpitMode: boolean;
  activePanelIndex: number;

  setPanels: (panels: CockpitPanel[]) => void;
  /** Replaces slot `index` (0 to 3); any other index is ignored. */
  assignPanel: (index: number, panel: CockpitPanel) => void;
  /** Returns the panel with this id to an empty "pending" slot. */
  removePanel: (id: string) => void;
  updatePanelStatus: (id: string, status: string) => void;
  setTimelineEvents: (events: TimelineEvent[], total: number) => void;
  /** Selecting a session always starts its timeline at the first page. */
  setSelectedSessionId: (id: string | null) => void;
  setTimelineOffset: (offset: number) => void;
  /** Ignored when an entry with the same message id exists; keeps the newest 20 entries. */
  addAlert: (message: CockpitAlertMessage) => void;
  removeAlert: (id: string) => void;
  clearAlerts: () => void;
  setCockpitMode: (flag: boolean) => void;
  setActivePanelIndex: (index: number) => void;
}

export function emptyPanel(slot: number): CockpitPanel {
  return { id: `panel-${slot + 1}`, label: `Terminal ${slot + 1}`, status: 'pending' };
}

export function initialPanels(): CockpitPanel[] {
  return Array.from({ length: PANEL_COUNT }, (_, slot) => emptyPanel(slot));
}

export const cockpitStore = createStore<CockpitState>()((set, get) => ({
  panels: initialPanels(),
  timelineEvents: [],
  timelineTotal: 0,
  selectedSessionId: null,
  timelineLimit: TIMELINE_PAGE_SIZE,
  timelineOffset: 0,
  alerts: [],
  cockpitMode: false,
  activePanelIndex: 0,

  setPanels: (panels) => set({ panels: [...panels] }),
  assignPanel: (index, panel) => {
    if (!Number.isInteger(index) || index < 0 || index >= PANEL_COUNT) return;
    const panels = [...get().panels];
    panels[index] = panel;
    set({ panels });
  },
  removePanel: (id) => {
    const { panels } = get();
    if (!panels.some((panel) => panel.id === id)) return;
    set({
      panels: panels.map((panel) =>
        panel.id === id ? { id: panel.id, label: panel.label, status: 'pending' } : panel,
      ),
    });
  },
  updatePanelStatus: (id, status) => {
    const { panels } = get();
    if (!panels.some((panel) => panel.id === id)) return;
    set({ panels: panels.map((panel) => (panel.id === id ? { ...panel, status } : panel)) });
  },
  setTimelineEvents: (events, total) => set({ timelineEvents: [...events], timelineTotal: total }),
  setSelectedSessionId: (id) => set({ selectedSessionId: id, timelineOffset: 0 }),
  setTimelineOffset: (offset) => set({ timelineOffset: offset }),
  addAlert: (message) => {
    const { alerts } = get();
    if (alerts.some((entry) => entry.message.id === message.id)) return;
    const kept = alerts.slice(Math.max(0, alerts.length - (MAX_ALERTS - 1)));
    set({ alerts: [...kept, { message, timestamp: Date.now() }] });
  },
  removeAlert: (id) => set({ alerts: get().alerts.filter((entry) => entry.message.id !== id) }),
  clearAlerts: () => set({ alerts: [] }),
  setCockpitMode: (flag) => set({ cockpitMode: flag }),
  setActivePanelIndex: (index) => set({ activePanelIndex: index }),
}));

type CockpitHook = {
  <T>(selector: (state: CockpitState) => T): T;
  getState: typeof cockpitStore.getState;
  setState: typeof cockpitStore.setState;
  subscribe: typeof cockpitStore.subscribe;
};

/** Selector hook: the component re-renders when the selected value changes by identity. */
export const useCockpitStore: CockpitHook = Object.assign(
  <T>(selector: (state: CockpitState) => T): T =>
    useSyncExternalStore(cockpitStore.subscribe, () => selector(cockpitStore.getState())),
  {
    getState: cockpitStore.getState,
    setState: cockpitStore.setState,
    subscribe: cockpitStore.subscribe,
  },
);
