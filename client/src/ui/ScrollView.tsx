// ScrollView: a box whose content scrolls, vertically by default or horizontally.
import type { ComponentChildren, Ref } from 'preact';
import { ariaAttributes, type AccessibilityProps } from './accessibility';
import { toCss, type StyleProp } from './style';
import { ensureToolkitStyles } from './toolkitCss';

export interface ScrollViewProps extends AccessibilityProps {
  horizontal?: boolean;
  /** Style of the scrolling box. */
  style?: StyleProp;
  /** Style of the box inside that holds the children (padding belongs here). */
  contentContainerStyle?: StyleProp;
  showsVerticalScrollIndicator?: boolean;
  showsHorizontalScrollIndicator?: boolean;
  children?: ComponentChildren;
  className?: string;
  ref?: Ref<HTMLDivElement>;
}

export function ScrollView(props: ScrollViewProps) {
  ensureToolkitStyles();
  const horizontal = props.horizontal === true;
  const indicator = horizontal ? props.showsHorizontalScrollIndicator : props.showsVerticalScrollIndicator;
  let className = horizontal ? 'q-scroll q-scroll-h' : 'q-scroll q-scroll-v';
  if (indicator === false) className += ' q-no-scrollbar';
  if (props.className) className += ` ${props.className}`;
  return (
    <div ref={props.ref} class={className} style={toCss(props.style)} {...ariaAttributes(props)}>
      <div class="q-scroll-content" style={toCss(props.contentContainerStyle)}>
        {props.children}
      </div>
    </div>
  );
}
