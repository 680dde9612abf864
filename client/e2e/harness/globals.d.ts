// The controls the harness page puts on window, for page.evaluate in the browser tests.
import type { FitAddon } from '@xterm/addon-fit';
import type { Terminal } from '@xterm/xterm';
import type { useSessionStore } from '../../src/link/sessionStore';
import type { openingGeometry } from '../../src/terminal/openingSize';

declare global {
  interface Window {
    harness: {
      setWidthMode(mode: 'fit' | 'real'): void;
      setContainerWidth(width: number | null): void;
      setMounted(mounted: boolean): void;
      copyTerminalSelection(): boolean;
      terminal(): { terminal: Terminal; fitter: FitAddon } | null;
      store: typeof useSessionStore;
      openingGeometry: typeof openingGeometry;
    };
  }
}
