// The few React-style helpers the client uses, on Preact alone: components fetched on first render
// (`lazy`, with `Suspense` naming what shows meanwhile), `memo` and `useSyncExternalStore`.
import { Component, createContext, h, type ComponentChildren, type ComponentType, type FunctionComponent } from 'preact';
import { useContext, useEffect, useLayoutEffect, useState } from 'preact/hooks';

const Fallback = createContext<ComponentChildren>(null);

/** What the lazy components inside show until their code has arrived. */
export function Suspense(props: { fallback: ComponentChildren; children?: ComponentChildren }) {
  return h(Fallback.Provider, { value: props.fallback }, props.children);
}

/**
 * A component whose code is fetched the first time it renders; until then it shows its Suspense's
 * fallback. A failed fetch is logged and thrown from the component's render, for an error
 * boundary above (app/LoadBoundary) to show; the next render fetches again.
 */
export function lazy<T extends ComponentType<never>>(load: () => Promise<{ default: T }>): T {
  let loaded: T | null = null;
  let loading: Promise<void> | null = null;
  return function Lazy(props: object) {
    const fallback = useContext(Fallback);
    const [failure, setFailure] = useState<{ error: unknown } | null>(null);
    const [, setReady] = useState(false);
    // The boundary above replaces this instance; its "try again" mounts a new one.
    if (failure) throw failure.error instanceof Error ? failure.error : new Error(String(failure.error));
    // Started while rendering, and followed by promise alone (no effect, no timer), so that the
    // component shows as soon as its code is in, whenever that is.
    if (!loaded) {
      const attempt = (loading ??= load().then(
        (module) => {
          loaded = module.default;
        },
        (error: unknown) => {
          loading = null;
          console.error('[lazy] loading a component failed:', error);
          throw error;
        },
      ));
      attempt.then(
        () => setReady(true),
        (error: unknown) => setFailure({ error }),
      );
    }
    return loaded ? h(loaded as ComponentType<object>, props) : (fallback as never);
  } as unknown as T;
}

/** Re-renders only when a prop changes by identity. */
export function memo<P extends object>(render: FunctionComponent<P>): ComponentType<P> {
  return class Memo extends Component<P> {
    override shouldComponentUpdate(next: P): boolean {
      const previous = this.props as Record<string, unknown>;
      const incoming = next as Record<string, unknown>;
      const keys = Object.keys(incoming);
      if (keys.length !== Object.keys(previous).length) return true;
      return keys.some((key) => previous[key] !== incoming[key]);
    }
    override render() {
      return h(render, this.props as P);
    }
  };
}

interface Snapshot<T> {
  value: T;
  read: () => T;
}

const changed = <T,>(snapshot: Snapshot<T>) => {
  try {
    return !Object.is(snapshot.value, snapshot.read());
  } catch {
    return true;
  }
};

/** The store's current value, re-rendering whenever it changes. */
export function useSyncExternalStore<T>(subscribe: (onChange: () => void) => () => void, read: () => T): T {
  const value = read();
  const [{ snapshot }, update] = useState({ snapshot: { value, read } as Snapshot<T> });
  useLayoutEffect(() => {
    snapshot.value = value;
    snapshot.read = read;
    if (changed(snapshot)) update({ snapshot });
  }, [subscribe, value, read]);
  useEffect(() => {
    if (changed(snapshot)) update({ snapshot });
    return subscribe(() => {
      if (changed(snapshot)) update({ snapshot });
    });
  }, [subscribe]);
  return value;
}
