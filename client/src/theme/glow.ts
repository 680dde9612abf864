// The neon glow styles. DOM-free.
import type { Style } from '../ui/style';
import { theme } from './tokens';

/** Text shadow in the glow colour, offset 0,0, blur radius 8. */
export const neonTextStyle: Style = Object.freeze({
  textShadowColor: theme.effects.glowColor,
  textShadowOffset: { width: 0, height: 0 },
  textShadowRadius: 8,
});

/** Box shadow in the glow colour, offset 0,0, opacity 0.5, blur radius 12. */
export const neonBoxStyle: Style = Object.freeze({
  shadowColor: theme.effects.glowColor,
  shadowOffset: { width: 0, height: 0 },
  shadowOpacity: 0.5,
  shadowRadius: 12,
});
