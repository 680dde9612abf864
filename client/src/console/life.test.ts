import { describe, expect, it } from 'vitest';
import { calendarWhen, classifyLifeMessage, householdText, readLifeRecord } from './life';

describe('life record', () => {
  it('reads a record without projects or tasks as empty lists, with unusable amounts undefined', () => {
    const record = readLifeRecord({
      type: 'life_data',
      finances: { fixed_costs: [{ label: 'Aluguel', amount: '1200' }], ia_credits: 'none', vehicle: 'Carro' },
    });
    expect(record.projects).toEqual([]);
    expect(record.tasks).toEqual([]);
    expect(record.calendar).toEqual([]);
    expect(record.finances?.fixed_costs[0]).toEqual({ label: 'Aluguel', amount: undefined, due_day: undefined });
    expect(record.finances?.ia_credits).toEqual([]);
  });

  it.each([
    [0, 'Carro \u00B7 0 dependentes'],
    [1, 'Carro \u00B7 1 dependente'],
    [2, 'Carro \u00B7 2 dependentes'],
    [undefined, 'Carro \u00B7 -- dependentes'],
  ])('%s dependents', (dependents, expected) => {
    expect(householdText({ vehicle: 'Carro', dependents })).toBe(expected);
  });

  it('joins date and time', () => {
    expect(calendarWhen({ date: '2024-05-01', time: '10:00' })).toBe('2024-05-01 10:00');
    expect(calendarWhen({ date: '2024-05-01' })).toBe('2024-05-01');
    expect(calendarWhen({ time: '10:00' })).toBeUndefined();
  });

  it('classifies what the one-shot listener sees', () => {
    expect(classifyLifeMessage({ type: 'life_data', projects: [] }).kind).toBe('data');
    expect(classifyLifeMessage({ type: 'error', code: 'LIFE_DATA_UNAVAILABLE', message: 'offline' })).toEqual({ kind: 'error', message: 'offline' });
    expect(classifyLifeMessage({ type: 'error', code: 'LIFE_DATA_UNAVAILABLE' })).toEqual({ kind: 'error', message: undefined });
    expect(classifyLifeMessage({ type: 'error', code: 'OTHER' }).kind).toBe('other');
    expect(classifyLifeMessage(null).kind).toBe('other');
  });
});
