// The floor of the speed benchmark: the terminal component alone on a page, speaking the reference
// host's JSON protocol directly (pair by "#pair=CODE", auth, spawn, output in, input out), with
// nothing else between the socket and the terminal.
import '@xterm/xterm/css/xterm.css';
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';

const terminal = new Terminal({ scrollback: 5000, fontSize: 13 });
const fitter = new FitAddon();
terminal.loadAddon(fitter);
terminal.open(document.getElementById('terminal')!);
fitter.fit();
terminal.focus();

async function start(): Promise<void> {
  const code = location.hash.startsWith('#pair=') ? location.hash.slice('#pair='.length) : '';
  const reply = await fetch(`/pairing-consume?code=${encodeURIComponent(code)}`);
  const payload = (await reply.json()) as { ws_url: string; pairing_token: string };
  const socket = new WebSocket(payload.ws_url);
  let sessionId = '';
  terminal.onData((data) => socket.send(JSON.stringify({ type: 'input', data, session_id: sessionId })));
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data as string) as { type: string; data?: string; session_id?: string; ok?: boolean };
    if (message.type === 'output' || message.type === 'scrollback') {
      terminal.write(message.data!);
    } else if (message.type === 'welcome') {
      sessionId = message.session_id!;
      socket.send(JSON.stringify({ type: 'auth', token: payload.pairing_token }));
    } else if (message.type === 'auth_result' && message.ok) {
      socket.send(JSON.stringify({ type: 'spawn', cols: terminal.cols, rows: terminal.rows, session_id: sessionId, comfortCols: 120 }));
    }
  };
}

void start();
