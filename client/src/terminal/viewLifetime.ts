// What one mounted terminal view owns over its life: timers, listeners and disposables, all
// released at once when the view goes.
import type { IDisposable } from '@xterm/xterm';

export class ViewLifetime {
  private ended = false;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private readonly cleanups: Array<() => void> = [];

  get disposed(): boolean {
    return this.ended;
  }

  /** Runs `run` after `delayMs` unless the view has gone by then. */
  later(run: () => void, delayMs: number): void {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      if (!this.ended) run();
    }, delayMs);
    this.timers.add(timer);
  }

  listen(target: EventTarget, type: string, listener: EventListener, options?: AddEventListenerOptions): void {
    target.addEventListener(type, listener, options);
    this.cleanups.push(() => target.removeEventListener(type, listener, options));
  }

  track(disposable: IDisposable): void {
    this.cleanups.push(() => disposable.dispose());
  }

  onDispose(cleanup: () => void): void {
    this.cleanups.push(cleanup);
  }

  /** Marks the view gone, cancels its timers and runs its cleanups in the order they were added. */
  dispose(): void {
    this.ended = true;
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    for (const cleanup of this.cleanups.splice(0)) cleanup();
  }
}
