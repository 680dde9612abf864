import { afterEach, describe, expect, it } from 'vitest';
import { setLocale } from '../link/catalog';
import { formatMilliseconds, formatMoney, formatSeconds } from './format';

describe('formatMilliseconds', () => {
  it.each([
    [999, '0s'],
    [0, '0s'],
    [65_000, '1m 5s'],
    [3_600_000, '1h 0m'],
    [3_725_000, '1h 2m'],
    [90_061_000, '25h 1m'],
    [-5_000, '0s'],
    [undefined, '--'],
    ['1000', '--'],
    [Number.NaN, '--'],
  ])('%s ms reads %s', (value, text) => {
    expect(formatMilliseconds(value)).toBe(text);
  });
});

describe('formatSeconds', () => {
  it.each([
    [0, '0s'],
    [59, '59s'],
    [60, '1m 0s'],
    [65, '1m 5s'],
    [3600, '1h 0m 0s'],
    [3725, '1h 2m 5s'],
    [59.9, '59s'],
    [null, '--'],
    [Infinity, '--'],
  ])('%s s reads %s', (value, text) => {
    expect(formatSeconds(value)).toBe(text);
  });
});

describe('formatMoney', () => {
  afterEach(() => setLocale('pt'));

  // Intl separates the symbol with a no-break space where the language puts one.
  it.each([
    ['pt', 'BRL', 2500.5, 'R$\u00a02.500,50'],
    ['pt', 'USD', 0, 'US$\u00a00,00'],
    ['pt', 'USD', -3.456, '-US$\u00a03,46'],
    ['en', 'BRL', 2500.5, 'R$2,500.50'],
    ['en', 'USD', 0, '$0.00'],
    ['zh', 'BRL', 12.5, 'R$12.50'],
    ['pt', 'BRL', '12.5', '--'],
    ['en', 'BRL', undefined, '--'],
  ])('%s: %s %s reads %s', (locale, currency, value, text) => {
    setLocale(locale);
    expect(formatMoney(currency, value)).toBe(text);
  });
});
