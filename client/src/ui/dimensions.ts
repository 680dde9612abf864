// Window dimensions as a hook that re-renders on every window resize.
import { useEffect, useState } from 'preact/hooks';

export interface WindowDimensions {
  width: number;
  height: number;
  /** Device pixels per CSS pixel. */
  scale: number;
  fontScale: number;
}

function currentDimensions(): WindowDimensions {
  if (typeof window === 'undefined') return { width: 0, height: 0, scale: 1, fontScale: 1 };
  return { width: window.innerWidth, height: window.innerHeight, scale: window.devicePixelRatio || 1, fontScale: 1 };
}

export function useWindowDimensions(): WindowDimensions {
  const [dimensions, setDimensions] = useState(currentDimensions);
  useEffect(() => {
    const update = () =>
      setDimensions((previous) => {
        const next = currentDimensions();
        return next.width === previous.width && next.height === previous.height && next.scale === previous.scale
          ? previous
          : next;
      });
    window.addEventListener('resize', update);
    update();
    return () => window.removeEventListener('resize', update);
  }, []);
  return dimensions;
}
