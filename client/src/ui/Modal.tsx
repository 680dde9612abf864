// Modal: a dialog drawn above everything, centred over a dimmed backdrop, fading or sliding in.
// It is placed at the end of the page body, so no ancestor's stacking order can cover it.
// Escape is the desktop's back request: it calls onRequestClose of the topmost open modal.
import { createPortal, type ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { ariaAttributes, type AccessibilityProps } from './accessibility';
import { toCss, type StyleProp } from './style';
import { ensureToolkitStyles } from './toolkitCss';

export interface ModalProps extends AccessibilityProps {
  visible: boolean;
  /** How the modal appears; default "none". */
  animationType?: 'none' | 'fade' | 'slide';
  /** The backdrop's colour; default transparent. */
  backdropColor?: string;
  /** A press on the backdrop (outside the content). */
  onBackdropPress?: () => void;
  /** The back request (Escape). */
  onRequestClose?: () => void;
  /** Style of the box that holds the children, centred on the backdrop. */
  contentStyle?: StyleProp;
  children?: ComponentChildren;
}

// Open modals, oldest first; only the newest answers the back request.
const openModals: Array<{ current: ModalProps }> = [];

function onDocumentKey(event: KeyboardEvent): void {
  if (event.key !== 'Escape' || openModals.length === 0) return;
  const top = openModals[openModals.length - 1].current;
  if (!top.onRequestClose) return;
  event.preventDefault();
  event.stopPropagation();
  top.onRequestClose();
}

export function Modal(props: ModalProps) {
  ensureToolkitStyles();
  const latest = useRef(props);
  latest.current = props;

  // Registered as the modal is drawn, not after the next paint: a key pressed right after the
  // press that opened it (the next frame can be late on a busy machine) must already reach it.
  useLayoutEffect(() => {
    if (!props.visible) return;
    const entry = latest;
    openModals.push(entry);
    if (openModals.length === 1) document.addEventListener('keydown', onDocumentKey, true);
    return () => {
      const index = openModals.indexOf(entry);
      if (index >= 0) openModals.splice(index, 1);
      if (openModals.length === 0) document.removeEventListener('keydown', onDocumentKey, true);
    };
  }, [props.visible]);

  if (!props.visible) return null;
  const animation = props.animationType === 'fade' ? ' q-fade' : props.animationType === 'slide' ? ' q-slide' : '';
  return createPortal(
    <div
      class={`q-modal${animation}`}
      role="dialog"
      aria-modal="true"
      {...ariaAttributes({ ...props, accessibilityRole: undefined })}
    >
      <div
        class="q-modal-backdrop"
        style={{ background: props.backdropColor ?? 'transparent' }}
        onClick={(event) => {
          event.stopPropagation();
          latest.current.onBackdropPress?.();
        }}
      />
      <div class="q-modal-content" style={toCss(props.contentStyle)}>
        {props.children}
      </div>
    </div>,
    document.body,
  );
}
