// The floor of the output benchmark: the terminal component alone on a page, with the renderer
// our client would pick here, written to as fast as the bytes arrive over a WebSocket.
import '@xterm/xterm/css/xterm.css';
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { WebglAddon } from '@xterm/addon-webgl';
import { hasHardwareWebgl } from '../../src/terminal/webglSupport';

const terminal = new Terminal({ scrollback: 5000, fontSize: 13, allowProposedApi: true });
const fitter = new FitAddon();
terminal.loadAddon(fitter);
terminal.open(document.getElementById('terminal')!);
fitter.fit();
const webgl = hasHardwareWebgl();
if (webgl) terminal.loadAddon(new WebglAddon());

const params = new URLSearchParams(location.search);
const socket = new WebSocket(params.get('ws')!);
(window as unknown as { bare: object }).bare = { terminal, webgl };
terminal.onData((data) => socket.send(JSON.stringify({ type: 'input', data })));
socket.onmessage = (event) => {
  const message = JSON.parse(event.data as string) as { type: string; data: string };
  if (message.type === 'output') terminal.write(message.data);
};
