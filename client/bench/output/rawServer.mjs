/* global process, console, URL, setTimeout */
// The floor's server: serves the bare page and the terminal component's files, and joins each
// WebSocket to a fresh shell in a PTY (util-linux `script` holds the PTY), passing bytes through
// untouched in both directions: no protocol, no JSON, no history. Prints its origin on stdout
// ("Listening on http://127.0.0.1:PORT/"). Arguments: the shell command to run.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';

const here = (relative) => fileURLToPath(new URL(relative, import.meta.url));
const observer = process.env.RAW_OBSERVER ?? here('observer.js');
const files = {
  '/': [here('raw.html'), 'text/html'],
  '/bench-observer.js': [observer, 'text/javascript'],
  '/xterm.js': [here('../../node_modules/@xterm/xterm/lib/xterm.js'), 'text/javascript'],
  '/xterm.css': [here('../../node_modules/@xterm/xterm/css/xterm.css'), 'text/css'],
  '/addon-fit.js': [here('../../node_modules/@xterm/addon-fit/lib/addon-fit.js'), 'text/javascript'],
};
const shell = process.argv[2] ?? '/bin/sh';

const server = createServer((request, response) => {
  const file = files[new URL(request.url, 'http://localhost').pathname];
  if (!file) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': file[1], 'Cache-Control': 'no-store' }).end(readFileSync(file[0]));
});

const sockets = new WebSocketServer({ server, path: '/pty', perMessageDeflate: false });
sockets.on('connection', (socket, request) => {
  const query = new URL(request.url, 'http://localhost').searchParams;
  const size = `stty cols ${Number(query.get('cols')) || 80} rows ${Number(query.get('rows')) || 24}`;
  const child = spawn('script', ['-qfec', `${size}; exec ${shell}`, '/dev/null'], { stdio: ['pipe', 'pipe', 'inherit'] });
  // The PTY is read no faster than the socket drains: the pipe from `script` fills and the
  // shell's program blocks, as a program writing to a real terminal does.
  child.stdout.on('data', (chunk) => {
    socket.send(chunk);
    if (socket.bufferedAmount > 1 << 20) {
      child.stdout.pause();
      const resume = () => (socket.bufferedAmount > 1 << 18 ? setTimeout(resume, 5) : child.stdout.resume());
      setTimeout(resume, 5);
    }
  });
  socket.on('message', (data) => child.stdin.write(data));
  socket.on('close', () => child.kill('SIGHUP'));
  child.on('exit', () => socket.close());
});

server.listen(0, '127.0.0.1', () => console.log(`Listening on http://127.0.0.1:${server.address().port}/`));
process.on('SIGTERM', () => process.exit(0));
