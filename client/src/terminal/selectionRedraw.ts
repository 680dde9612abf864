// The terminal component redraws its selection after every scroll: with the default renderer that
// draws every row of the screen a second time in the same frame, selection or not. While output
// streams the screen scrolls on every frame, so half the rows the page builds are that redraw.
// Here a redraw that goes from no selection to no selection is left out: the rows it would draw
// are the ones the frame's own refresh draws anyway, and there is no highlight to move or clear.
// Any redraw with a selection, or that takes one away, goes through unchanged.
import type { IDisposable, Terminal } from '@xterm/xterm';

type Point = [number, number] | undefined;
type SelectionRedraw = (start: Point, end: Point, columnSelectMode: boolean) => void;

interface RenderServiceInternals {
  handleSelectionChanged?: SelectionRedraw;
}

const isEmpty = (start: Point, end: Point): boolean => !start || !end || (start[0] === end[0] && start[1] === end[1]);

/** The component's render service, when this build of it has the one this relies on. */
function renderServiceOf(terminal: Terminal): RenderServiceInternals | null {
  const core = (terminal as unknown as { _core?: { _renderService?: RenderServiceInternals } })._core;
  const service = core?._renderService;
  return service && typeof service.handleSelectionChanged === 'function' ? service : null;
}

/**
 * Leaves out `terminal`'s selection redraws that find no selection where none was drawn. The
 * returned disposable puts the component's own behaviour back.
 */
export function skipEmptySelectionRedraws(terminal: Terminal): IDisposable {
  const service = renderServiceOf(terminal);
  if (!service) return { dispose: () => {} };
  const original = service.handleSelectionChanged!;
  // Nothing is selected when the terminal opens.
  let emptyDrawn = true;
  const redraw: SelectionRedraw = function (this: unknown, start, end, columnSelectMode) {
    const empty = isEmpty(start, end);
    if (empty && emptyDrawn) return;
    emptyDrawn = empty;
    original.call(this, start, end, columnSelectMode);
  };
  service.handleSelectionChanged = redraw;
  return {
    dispose: () => {
      if (service.handleSelectionChanged === redraw) service.handleSelectionChanged = original;
    },
  };
}
