// GlowText: a Text with the neon glow; the caller's style is applied after it, so it wins.
import { Text, type TextProps } from '../ui/View';
import { neonTextStyle } from './glow';

export function GlowText(props: TextProps) {
  return <Text {...props} style={[neonTextStyle, props.style]} />;
}
