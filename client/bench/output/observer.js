/* global window, document, performance, MutationObserver, URLSearchParams */
// Loaded first by both pages of the heavy-output benchmark (our client, and the bare page fed
// raw bytes). It times in the page, with no debugger attached, and reports through the window
// title ("QB " + JSON), which the driver reads with xdotool:
//   ready      ms from navigation to the first prompt ("READY$") on screen
//   size       [cols, rows] of the terminal as last reported to the host (ours) or shown (bare)
//   marks      { id: ms } from the last Enter key to the text "@@q<id>@@" on screen
//   interrupts ms from each Ctrl+C key to an empty prompt as the last line on screen
//   discarded  bytes the bare page's terminal threw away (written while its queue was full)
(() => {
  const report = { ready: null, size: null, marks: {}, interrupts: [], discarded: 0 };
  const publish = () => {
    document.title = 'QB ' + JSON.stringify(report);
  };
  // The count goes out with the next report, and at once with the first bytes lost.
  window.benchDiscarded = (bytes) => {
    report.discarded += bytes;
    if (report.discarded === bytes) publish();
  };
  let enterAt = 0;
  let interruptAt = 0;
  window.addEventListener(
    'keydown',
    (event) => {
      if (event.key === 'Enter') enterAt = event.timeStamp;
      else if (event.ctrlKey && event.key.toLowerCase() === 'c') interruptAt = event.timeStamp;
    },
    true,
  );

  // Our client tells its host the terminal's size; the bare page shows it in its address.
  const NativeSocket = window.WebSocket;
  const nativeSend = NativeSocket.prototype.send;
  NativeSocket.prototype.send = function send(data) {
    if (typeof data === 'string' && data.includes('"resize"')) {
      try {
        const message = JSON.parse(data);
        if (message.type === 'resize') {
          report.size = [message.cols, message.rows];
          publish();
        }
      } catch {
        // not a host message
      }
    }
    return nativeSend.call(this, data);
  };
  const query = new URLSearchParams(window.location.search);

  let rows = null;
  const lastLine = () => {
    for (let child = rows.lastElementChild; child; child = child.previousElementSibling) {
      const text = child.textContent.replace(/\s+$/, '');
      if (text) return text;
    }
    return '';
  };
  const MARK = /@@q([a-z0-9]+)@@/g;
  const check = () => {
    const now = performance.now();
    const text = rows.textContent;
    let changed = false;
    if (report.ready === null && text.includes('READY$')) {
      report.ready = now;
      if (!report.size && window.term) report.size = [window.term.cols, window.term.rows];
      if (!report.size && query.has('cols')) report.size = [Number(query.get('cols')), Number(query.get('rows'))];
      changed = true;
    }
    if (text.includes('@@q')) {
      for (const match of text.matchAll(MARK)) {
        if (!(match[1] in report.marks)) {
          report.marks[match[1]] = now - enterAt;
          changed = true;
        }
      }
    }
    if (interruptAt && lastLine() === 'READY$') {
      report.interrupts.push(now - interruptAt);
      interruptAt = 0;
      changed = true;
    }
    if (changed) publish();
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
  publish();
})();
