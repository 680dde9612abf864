// View, Text and SafeAreaView: the boxes and text runs every screen is laid out with. A View is a
// flex column (as on mobile toolkits), never shrinks unless told to, and takes numbers as pixels.
import type { ComponentChildren, Ref } from 'preact';
import { ariaAttributes, type AccessibilityProps } from './accessibility';
import { toCss, type StyleProp } from './style';
import { ensureToolkitStyles } from './toolkitCss';

export interface ViewProps extends AccessibilityProps {
  style?: StyleProp;
  children?: ComponentChildren;
  /** Extra class names, for rules in a page style sheet. */
  className?: string;
  /** "none": the view and its contents ignore pointer input; "box-none": only its contents get it. */
  pointerEvents?: 'auto' | 'none' | 'box-none';
  ref?: Ref<HTMLDivElement>;
}

function pointerClass(pointerEvents: ViewProps['pointerEvents']): Record<string, string> | undefined {
  if (pointerEvents === 'none') return { pointerEvents: 'none' };
  if (pointerEvents === 'box-none') return { pointerEvents: 'none' };
  return undefined;
}

export function View(props: ViewProps) {
  ensureToolkitStyles();
  const css = toCss(props.style);
  const pointer = pointerClass(props.pointerEvents);
  const className = props.className ? `q-view ${props.className}` : 'q-view';
  return (
    <div
      ref={props.ref}
      class={className}
      style={pointer ? { ...css, ...pointer } : css}
      {...ariaAttributes(props)}
    >
      {props.pointerEvents === 'box-none' ? <BoxNone>{props.children}</BoxNone> : props.children}
    </div>
  );
}

// Children of a "box-none" view take pointer input again.
function BoxNone(props: { children?: ComponentChildren }) {
  return (
    <div class="q-view" style={{ pointerEvents: 'auto', display: 'contents' }}>
      {props.children}
    </div>
  );
}

export interface TextProps extends AccessibilityProps {
  style?: StyleProp;
  children?: ComponentChildren;
  className?: string;
  /** Cut the text to this many lines, ending with an ellipsis. */
  numberOfLines?: number;
  /** Whether the user may select the text; default true. */
  selectable?: boolean;
  ref?: Ref<HTMLSpanElement>;
}

export function Text(props: TextProps) {
  ensureToolkitStyles();
  let className = 'q-text';
  let css = toCss(props.style);
  const lines = props.numberOfLines ?? 0;
  if (lines === 1) className += ' q-lines-1';
  else if (lines > 1) {
    className += ' q-lines-n';
    css = { ...css, webkitLineClamp: String(lines) };
  }
  if (props.selectable === false) css = { ...css, userSelect: 'none' };
  if (props.className) className += ` ${props.className}`;
  return (
    <span ref={props.ref} class={className} style={css} {...ariaAttributes(props)}>
      {props.children}
    </span>
  );
}

/** A View padded by the device's safe-area insets (notch, rounded corners, home indicator). */
export function SafeAreaView(props: ViewProps) {
  return <View {...props} className={props.className ? `q-safe ${props.className}` : 'q-safe'} />;
}
