/* global window, document, performance, MutationObserver */
// Loaded first by both pages of the speed benchmark (our client and the bare page), from a copy
// of the served tree, or as a user script in the desktop application (desktop.mjs). It times in the page, with no debugger attached, and reports through the
// window title ("QB " + JSON), which the driver reads with xdotool:
//   ready    ms from navigation to the shell's prompt on screen; bytes: what the page fetched;
//            origin: the page's time origin (ms since the epoch); view: the page area then
//   keys     per printable key: ms from the key event to its echo on screen
//   stream   ms from the frame holding the start marker to the end marker on screen, and the
//            length and hash of the text between the markers as it reached the page, taken
//            frame by frame as the frames arrive: no copy of the stream is kept and none is made
//            at the end, so the windows' memory read after the stream is the pages' own
(() => {
  const START = '@@qstart@@\r\n';
  const END = '@@qend@@';
  const report = { ready: null, bytes: null, origin: performance.timeOrigin, view: null, keys: [], stream: null };
  let streamStart = 0;
  let streamDone = false;
  const publish = () => {
    document.title = 'QB ' + JSON.stringify({ ...report, keys: report.keys.length ? report.keys : [] });
  };

  const NativeSocket = window.WebSocket;
  function ObservedSocket(url, protocols) {
    const socket = protocols === undefined ? new NativeSocket(url) : new NativeSocket(url, protocols);
    socket.addEventListener('message', (event) => {
      if (streamDone || typeof event.data !== 'string') return;
      if (!streamStart && event.data.includes('@@qstart@@')) streamStart = performance.now();
      if (!streamStart) return;
      try {
        const message = JSON.parse(event.data);
        if (message && (message.type === 'output' || message.type === 'scrollback') && typeof message.data === 'string') {
          takeOutput(message.data);
        }
      } catch {
        // not a host message
      }
    });
    return socket;
  }
  ObservedSocket.prototype = NativeSocket.prototype;
  for (const name of ['CONNECTING', 'OPEN', 'CLOSING', 'CLOSED']) ObservedSocket[name] = NativeSocket[name];
  window.WebSocket = ObservedSocket;

  // Printable keys waiting for their echo, with the text the cursor's line must then show.
  const pending = [];
  let line = '';
  window.addEventListener(
    'keydown',
    (event) => {
      if (event.key === 'Enter') line = '';
      else if (event.key.length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey) {
        line += event.key;
        pending.push({ at: event.timeStamp, line });
      }
    },
    true,
  );

  // The text between the markers, hashed (FNV-1a) as it comes; `carry` holds the end of the
  // text seen so far that could still be the start of a marker split between frames.
  const body = { inside: false, done: false, carry: '', length: 0, hash: 0x811c9dc5 };
  const hashInto = (text) => {
    let hash = body.hash;
    for (let index = 0; index < text.length; index += 1) {
      hash ^= text.charCodeAt(index);
      hash = Math.imul(hash, 0x01000193) >>> 0;
    }
    body.hash = hash;
    body.length += text.length;
  };
  const takeOutput = (data) => {
    if (body.done) return;
    let text = body.carry + data;
    if (!body.inside) {
      const at = text.indexOf(START);
      if (at < 0) {
        body.carry = text.slice(-(START.length - 1));
        return;
      }
      body.inside = true;
      text = text.slice(at + START.length);
    }
    const end = text.indexOf(END);
    if (end >= 0) {
      hashInto(text.slice(0, end));
      body.done = true;
      body.carry = '';
      return;
    }
    const keep = Math.min(text.length, END.length - 1);
    hashInto(text.slice(0, text.length - keep));
    body.carry = text.slice(text.length - keep);
  };

  const finishStream = (shownAt) => {
    streamDone = true;
    const checked = body.done ? { length: body.length, hash: body.hash.toString(16) } : { length: 0, hash: '' };
    report.stream = { ms: shownAt - streamStart, ...checked };
    publish();
  };

  let rows = null;
  const lastLine = () => {
    for (let child = rows.lastElementChild; child; child = child.previousElementSibling) {
      const text = child.textContent.replace(/\s+$/, '');
      if (text) return text;
    }
    return '';
  };
  const check = () => {
    const now = performance.now();
    if (report.ready === null && rows.textContent.includes('READY$')) {
      report.ready = now;
      report.view = [window.innerWidth, window.innerHeight];
      report.bytes = performance
        .getEntries()
        .filter((entry) => !entry.name.endsWith('/bench-observer.js') && typeof entry.transferSize === 'number')
        .reduce((sum, entry) => sum + entry.transferSize, 0);
      publish();
    }
    if (pending.length) {
      const shown = lastLine();
      let changed = false;
      // A key is echoed once the line as typed up to it ends the last line on screen (after
      // the prompt, or alone); echoes of several keys may arrive together.
      for (let last = pending.length - 1; last >= 0; last -= 1) {
        if (!shown.endsWith(pending[last].line)) continue;
        for (const key of pending.splice(0, last + 1)) report.keys.push(Math.round((now - key.at) * 100) / 100);
        changed = true;
        break;
      }
      if (changed) publish();
    }
    if (streamStart && !streamDone && rows.textContent.includes(END)) finishStream(now);
  };
  const watchRows = () => {
    rows = document.querySelector('.xterm-rows');
    if (!rows) return false;
    new MutationObserver(check).observe(rows, { childList: true, subtree: true, characterData: true });
    check();
    return true;
  };
  const waitForRows = new MutationObserver(() => {
    if (watchRows()) waitForRows.disconnect();
  });
  document.addEventListener('DOMContentLoaded', () => {
    if (!watchRows()) waitForRows.observe(document.body, { childList: true, subtree: true });
  });
})();
