// Text formats shared by the console screens. Every function accepts whatever the host sent and
// answers a text; a value that is not a finite number reads "--" instead of failing.

import { formatCurrency } from '../link/catalog';

export const MISSING = '--';

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/**
 * Elapsed time from milliseconds, for the fleet cards: "1h 2m" (seconds dropped once hours
 * show), "1m 5s", "0s". Negative values (a host clock ahead of ours) read as 0s.
 */
export function formatMilliseconds(value: unknown): string {
  if (!isFiniteNumber(value)) return MISSING;
  const seconds = Math.floor(Math.max(0, value) / 1000);
  const minutes = Math.floor(seconds / 60);
  const hours = Math.floor(minutes / 60);
  if (hours > 0) return `${hours}h ${minutes % 60}m`;
  if (minutes > 0) return `${minutes}m ${seconds % 60}s`;
  return `${seconds}s`;
}

/** Duration from seconds, for usage and the share card: "1h 2m 5s", "1m 0s", "59s". */
export function formatSeconds(value: unknown): string {
  if (!isFiniteNumber(value)) return MISSING;
  const total = Math.floor(Math.max(0, value));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  if (hours > 0) return `${hours}h ${minutes}m ${seconds}s`;
  if (minutes > 0) return `${minutes}m ${seconds}s`;
  return `${seconds}s`;
}

/**
 * An amount of a currency (ISO code) with two decimals in the user's language: "R$ 2.500,50" in
 * Portuguese, "R$2,500.50" in English; "--" for a non-number.
 */
export function formatMoney(currency: string, value: unknown): string {
  if (!isFiniteNumber(value)) return MISSING;
  return formatCurrency(value, currency);
}
