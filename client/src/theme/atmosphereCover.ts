// Where an opaque screen starts to cover the backdrop, so that the backdrop is drawn only above it.
// Under a terminal that streams output the page redraws every frame, and each redraw paints again
// everything beneath the redrawn area: the backdrop's lines and vignette cost several times the
// text itself, for nothing anyone can see.
import { useSyncExternalStore } from '../ui/kit';

let coveredFrom: number | null = null;
const listeners = new Set<() => void>();

/** The backdrop is hidden from `top` (page pixels) down; null: all of it shows. */
export function coverAtmosphereFrom(top: number | null): void {
  const next = top === null ? null : Math.max(0, Math.round(top));
  if (next === coveredFrom) return;
  coveredFrom = next;
  for (const listener of listeners) listener();
}

export function useAtmosphereCover(): number | null {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => coveredFrom,
  );
}
