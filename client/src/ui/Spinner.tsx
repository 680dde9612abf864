// Spinner: an indeterminate progress indicator, announced as a progress bar.
import { ariaAttributes, type AccessibilityProps } from './accessibility';
import { toCss, type StyleProp } from './style';
import { ensureToolkitStyles } from './toolkitCss';

export interface SpinnerProps extends AccessibilityProps {
  /** "small" (20 px), "large" (36 px) or a diameter in pixels; default "small". */
  size?: 'small' | 'large' | number;
  color?: string;
  style?: StyleProp;
}

export function Spinner(props: SpinnerProps) {
  ensureToolkitStyles();
  const diameter = typeof props.size === 'number' ? props.size : props.size === 'large' ? 36 : 20;
  const ring = Math.max(2, Math.round(diameter / 9));
  return (
    <div
      class="q-spinner"
      style={{
        width: `${diameter}px`,
        height: `${diameter}px`,
        borderWidth: `${ring}px`,
        borderColor: props.color ?? '#39FF88',
        ...toCss(props.style),
      }}
      {...ariaAttributes({ ...props, accessibilityRole: props.accessibilityRole ?? 'progressbar' })}
    />
  );
}
