// The terminal component and its fit add-on always load together: one chunk, one request.
export { Terminal } from '@xterm/xterm';
export { FitAddon } from '@xterm/addon-fit';
