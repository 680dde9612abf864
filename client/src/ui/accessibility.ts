// Accessibility inputs of the toolkit's components, turned into real ARIA attributes.

export type AccessibilityRole =
  | 'none'
  | 'button'
  | 'link'
  | 'header'
  | 'text'
  | 'image'
  | 'progressbar'
  | 'alert'
  | 'dialog'
  | 'list'
  | 'listitem'
  | 'menu'
  | 'menuitem'
  | 'tab'
  | 'tablist'
  | 'switch'
  | 'checkbox'
  | 'radio'
  | 'radiogroup'
  | 'search'
  | 'summary'
  | 'status'
  | 'toolbar';

export interface AccessibilityState {
  disabled?: boolean;
  /**
   * Chosen among several (a tab, an option). On a button, which has no selection in ARIA, it is
   * announced as a toggle that is pressed.
   */
  selected?: boolean;
  /** A toggle button that is on (aria-pressed). */
  pressed?: boolean;
  checked?: boolean | 'mixed';
  busy?: boolean;
  expanded?: boolean;
}

export interface AccessibilityProps {
  /** Read out instead of the element's text (aria-label). */
  accessibilityLabel?: string;
  accessibilityRole?: AccessibilityRole;
  accessibilityState?: AccessibilityState;
  /** Extra description of what the element does (aria-description). */
  accessibilityHint?: string;
  accessibilityLiveRegion?: 'none' | 'polite' | 'assertive';
  /** Hides the element and its contents from assistive technology (aria-hidden). */
  accessibilityElementsHidden?: boolean;
  /** Becomes data-testid. */
  testID?: string;
  /** Becomes the element's id. */
  nativeID?: string;
}

const ROLE_NAMES: Record<AccessibilityRole, string | undefined> = {
  none: 'presentation',
  button: 'button',
  link: 'link',
  header: 'heading',
  text: undefined,
  image: 'img',
  progressbar: 'progressbar',
  alert: 'alert',
  dialog: 'dialog',
  list: 'list',
  listitem: 'listitem',
  menu: 'menu',
  menuitem: 'menuitem',
  tab: 'tab',
  tablist: 'tablist',
  switch: 'switch',
  checkbox: 'checkbox',
  radio: 'radio',
  radiogroup: 'radiogroup',
  search: 'search',
  summary: 'region',
  status: 'status',
  toolbar: 'toolbar',
};

// The roles that may carry aria-selected; anywhere else assistive technology ignores it or
// reports the markup as broken.
const SELECTABLE_ROLES = new Set(['tab', 'option', 'gridcell', 'row', 'columnheader', 'rowheader', 'treeitem']);

/** The ARIA attributes (and id, data-testid) for the given accessibility inputs. */
export function ariaAttributes(props: AccessibilityProps): Record<string, string | undefined> {
  const attributes: Record<string, string | undefined> = {};
  if (props.accessibilityLabel !== undefined) attributes['aria-label'] = props.accessibilityLabel;
  if (props.accessibilityRole !== undefined) {
    attributes.role = ROLE_NAMES[props.accessibilityRole];
    if (props.accessibilityRole === 'header') attributes['aria-level'] = '2';
  }
  const state = props.accessibilityState;
  if (state) {
    if (state.disabled !== undefined) attributes['aria-disabled'] = String(state.disabled);
    const role = attributes.role;
    if (state.selected !== undefined) {
      if (role !== undefined && SELECTABLE_ROLES.has(role)) attributes['aria-selected'] = String(state.selected);
      else if (role === 'button') attributes['aria-pressed'] = String(state.selected);
    }
    if (state.pressed !== undefined && role === 'button') attributes['aria-pressed'] = String(state.pressed);
    if (state.checked !== undefined) attributes['aria-checked'] = String(state.checked);
    if (state.busy !== undefined) attributes['aria-busy'] = String(state.busy);
    if (state.expanded !== undefined) attributes['aria-expanded'] = String(state.expanded);
  }
  if (props.accessibilityHint !== undefined) attributes['aria-description'] = props.accessibilityHint;
  if (props.accessibilityLiveRegion !== undefined && props.accessibilityLiveRegion !== 'none') {
    attributes['aria-live'] = props.accessibilityLiveRegion;
  }
  if (props.accessibilityElementsHidden) attributes['aria-hidden'] = 'true';
  if (props.testID !== undefined) attributes['data-testid'] = props.testID;
  if (props.nativeID !== undefined) attributes.id = props.nativeID;
  return attributes;
}
