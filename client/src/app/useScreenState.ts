// Which screen the shell shows in front, the terminal header's context (a workspace opened), and
// the terminal's width mode, which follows the orientation until the user picks one (the desktop
// window stays in real width: its shape says nothing about the device).
import { useEffect, useRef, useState } from 'preact/hooks';
import { isDesktop } from '../link/desktopBridge';
import { isPortrait, widthModeFor, type WidthMode } from './appShell';

/** "pairing" is the home: the pairing screen, or the terminal once connected. */
export type ScreenId = 'pairing' | 'keys' | 'workspaces' | 'fleet' | 'usage' | 'life';
export const CONSOLE_SCREENS: readonly ScreenId[] = ['keys', 'workspaces', 'fleet', 'usage', 'life'];

export interface HeaderContext {
  cwd?: string;
  cli?: string;
}

export interface ScreenState {
  screen: ScreenId;
  /** Stable: safe to hand to children without redrawing them. */
  setScreen: (screen: ScreenId) => void;
  /** Back to the home (the terminal while connected). Stable. */
  back: () => void;
  headerContext: HeaderContext | null;
  setHeaderContext: (context: HeaderContext | null) => void;
  widthMode: WidthMode;
  /** Flips the width mode by hand; rotation no longer changes it. Stable. */
  toggleWidthMode: () => void;
}

export function useScreenState(): ScreenState {
  const [screen, setScreen] = useState<ScreenId>('pairing');
  const [headerContext, setHeaderContext] = useState<HeaderContext | null>(null);
  const [widthMode, setWidthMode] = useState<WidthMode>(() => widthModeFor(window.innerWidth, window.innerHeight, isDesktop));
  const [widthModeByHand, setWidthModeByHand] = useState(false);

  useEffect(() => {
    if (widthModeByHand || isDesktop) return;
    let portrait = isPortrait(window.innerWidth, window.innerHeight);
    const onChange = () => {
      const now = isPortrait(window.innerWidth, window.innerHeight);
      if (now === portrait) return;
      portrait = now;
      setWidthMode(now ? 'fit' : 'real');
    };
    window.addEventListener('resize', onChange);
    window.addEventListener('orientationchange', onChange);
    return () => {
      window.removeEventListener('resize', onChange);
      window.removeEventListener('orientationchange', onChange);
    };
  }, [widthModeByHand]);

  const stable = useRef({
    back: () => setScreen('pairing'),
    toggleWidthMode: () => {
      setWidthMode((mode) => (mode === 'fit' ? 'real' : 'fit'));
      setWidthModeByHand(true);
    },
  });

  return { screen, setScreen, headerContext, setHeaderContext, widthMode, ...stable.current };
}
