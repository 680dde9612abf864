// Pressable: anything the user presses. It is a focusable element with the button role, reports
// its pressed state to its style and children, and calls onLongPress after a hold.
import type { ComponentChildren, Ref } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { ariaAttributes, type AccessibilityProps } from './accessibility';
import { toCss, type StyleProp } from './style';
import { ensureToolkitStyles } from './toolkitCss';

export interface PressState {
  pressed: boolean;
}

export interface PressableProps extends AccessibilityProps {
  onPress?: (event: Event) => void;
  /** Called after the pointer has been held for delayLongPress ms; the press then ends there. */
  onLongPress?: () => void;
  /** Hold time for onLongPress, in ms; default 500. */
  delayLongPress?: number;
  onPressIn?: () => void;
  onPressOut?: () => void;
  disabled?: boolean;
  /**
   * Whether pressing moves the keyboard focus here; default true. Keys that type into another
   * element (the terminal) set false, so a touch keyboard stays open while they are pressed.
   */
  focusable?: boolean;
  style?: StyleProp | ((state: PressState) => StyleProp);
  children?: ComponentChildren | ((state: PressState) => ComponentChildren);
  className?: string;
  ref?: Ref<HTMLDivElement>;
}

const DEFAULT_LONG_PRESS_MS = 500;

export function Pressable(props: PressableProps) {
  ensureToolkitStyles();
  const [pressed, setPressed] = useState(false);
  const longPressTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const longPressFired = useRef(false);
  const latest = useRef(props);
  latest.current = props;

  const cancelLongPress = () => {
    if (longPressTimer.current !== undefined) clearTimeout(longPressTimer.current);
    longPressTimer.current = undefined;
  };
  useEffect(() => cancelLongPress, []);

  const pressIn = () => {
    setPressed(true);
    latest.current.onPressIn?.();
  };
  const pressOut = () => {
    cancelLongPress();
    setPressed((was) => {
      if (was) latest.current.onPressOut?.();
      return false;
    });
  };

  const disabled = props.disabled === true;
  const focusable = props.focusable !== false;
  const state: PressState = { pressed };
  const style = typeof props.style === 'function' ? props.style(state) : props.style;
  const children = typeof props.children === 'function' ? props.children(state) : props.children;
  const aria = ariaAttributes({
    ...props,
    accessibilityRole: props.accessibilityRole ?? 'button',
    accessibilityState: disabled ? { ...props.accessibilityState, disabled: true } : props.accessibilityState,
  });

  return (
    <div
      ref={props.ref}
      class={props.className ? `q-pressable ${props.className}` : 'q-pressable'}
      style={toCss(style)}
      tabIndex={disabled || !focusable ? -1 : 0}
      {...aria}
      onPointerDown={(event) => {
        if (!focusable) event.preventDefault();
        if (disabled || event.button !== 0) return;
        longPressFired.current = false;
        pressIn();
        if (latest.current.onLongPress) {
          cancelLongPress();
          longPressTimer.current = setTimeout(() => {
            longPressTimer.current = undefined;
            longPressFired.current = true;
            latest.current.onLongPress?.();
          }, latest.current.delayLongPress ?? DEFAULT_LONG_PRESS_MS);
        }
      }}
      onMouseDown={(event) => {
        if (!focusable) event.preventDefault();
      }}
      onPointerUp={pressOut}
      onPointerCancel={pressOut}
      onPointerLeave={pressOut}
      onClick={(event) => {
        // The innermost pressable takes the press, as on touch toolkits.
        event.stopPropagation();
        if (disabled) return;
        if (longPressFired.current) {
          longPressFired.current = false;
          return;
        }
        latest.current.onPress?.(event);
      }}
      onKeyDown={(event) => {
        if (disabled || (event.key !== 'Enter' && event.key !== ' ')) return;
        event.preventDefault();
        event.stopPropagation();
        latest.current.onPress?.(event);
      }}
    >
      {children}
    </div>
  );
}
