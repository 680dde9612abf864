import { describe, expect, it } from 'vitest';
import { loadLocale, setLocale } from '../link/catalog';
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
    ['pt', 0, 'Carro \u00B7 0 dependentes'],
    ['pt', 1, 'Carro \u00B7 1 dependente'],
    ['pt', 2, 'Carro \u00B7 2 dependentes'],
    ['pt', 1500, 'Carro \u00B7 1.500 dependentes'],
    ['pt', undefined, 'Carro \u00B7 -- dependentes'],
    ['en', 1, 'Carro \u00B7 1 dependent'],
    ['en', 0, 'Carro \u00B7 0 dependents'],
    ['zh', 2, 'Carro \u00B7 2 位家属'],
  ])('%s: %s dependents', async (locale, dependents, expected) => {
    await loadLocale(locale);
    setLocale(locale);
    try {
      expect(householdText({ vehicle: 'Carro', dependents })).toBe(expected);
    } finally {
      setLocale('pt');
    }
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
