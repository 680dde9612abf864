import { beforeEach, describe, expect, it } from 'vitest';
import { cockpitStore, initialPanels, useCockpitStore } from './cockpitStore';

const initial = cockpitStore.getState();
beforeEach(() => cockpitStore.setState(initial, true));

describe('useCockpitStore', () => {
  it('starts with four pending panels and an empty first page', () => {
    const state = useCockpitStore.getState();
    expect(state.panels).toEqual([
      { id: 'panel-1', label: 'Terminal 1', status: 'pending' },
      { id: 'panel-2', label: 'Terminal 2', status: 'pending' },
      { id: 'panel-3', label: 'Terminal 3', status: 'pending' },
      { id: 'panel-4', label: 'Terminal 4', status: 'pending' },
    ]);
    expect(state).toMatchObject({
      timelineEvents: [],
      timelineTotal: 0,
      selectedSessionId: null,
      timelineLimit: 50,
      timelineOffset: 0,
      alerts: [],
      cockpitMode: false,
      activePanelIndex: 0,
    });
  });

  it('assigns only slots 0 to 3, always with a new list', () => {
    const { assignPanel } = cockpitStore.getState();
    const before = cockpitStore.getState().panels;
    for (const index of [-1, 4, 1.5, Number.NaN]) assignPanel(index, { id: 'x', label: '', status: 'running' });
    expect(cockpitStore.getState().panels).toBe(before);
    assignPanel(3, { id: 's-1', label: '', status: 'running' });
    expect(cockpitStore.getState().panels).not.toBe(before);
    expect(cockpitStore.getState().panels[3].id).toBe('s-1');
    expect(before[3].id).toBe('panel-4');
  });

  it('removePanel returns the slot to pending and drops extra fields', () => {
    const state = cockpitStore.getState();
    state.assignPanel(0, { id: 's-1', label: 'kimi', status: 'running', extra: 1 } as never);
    state.removePanel('s-1');
    expect(cockpitStore.getState().panels[0]).toEqual({ id: 's-1', label: 'kimi', status: 'pending' });
  });

  it('updates a panel status by id', () => {
    const state = cockpitStore.getState();
    state.assignPanel(2, { id: 's-3', label: '', status: 'running' });
    state.updatePanelStatus('s-3', 'idle');
    expect(cockpitStore.getState().panels[2].status).toBe('idle');
  });

  it('selecting a session resets the offset', () => {
    const state = cockpitStore.getState();
    state.setTimelineOffset(100);
    state.setSelectedSessionId('abc');
    expect(cockpitStore.getState()).toMatchObject({ selectedSessionId: 'abc', timelineOffset: 0 });
  });

  it('keeps alert ids unique and at most the 20 newest', () => {
    const { addAlert } = cockpitStore.getState();
    addAlert({ id: 'a1', title: 'first' });
    const once = cockpitStore.getState().alerts;
    addAlert({ id: 'a1', title: 'again' });
    expect(cockpitStore.getState().alerts).toBe(once);
    for (let n = 2; n <= 21; n += 1) addAlert({ id: `a${n}` });
    const ids = cockpitStore.getState().alerts.map((entry) => entry.message.id);
    expect(ids).toHaveLength(20);
    expect(ids[0]).toBe('a2');
    expect(ids[19]).toBe('a21');
    cockpitStore.getState().removeAlert('a5');
    expect(cockpitStore.getState().alerts.map((entry) => entry.message.id)).not.toContain('a5');
    cockpitStore.getState().clearAlerts();
    expect(cockpitStore.getState().alerts).toEqual([]);
  });

  it('initialPanels builds fresh records each time', () => {
    expect(initialPanels()).not.toBe(initialPanels());
  });
});
