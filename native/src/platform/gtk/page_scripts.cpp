#include "platform/gtk/page_scripts.hpp"

namespace quorvex::platform::gtk {

// Both scripts check the page's address themselves: they are injected into every top-frame
// page, and only the application's own content gets the channel.

const std::string_view kRelayScript = R"js((() => {
  'use strict';
  if (location.protocol !== 'quorvex-app:' || location.host !== 'app') return;
  const handler = window.webkit.messageHandlers.quorvex;
  const send = (type, detail) =>
    window.dispatchEvent(new CustomEvent(type, { detail: JSON.stringify(detail) }));
  window.addEventListener('quorvex:shell-invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    let id;
    try {
      id = JSON.parse(event.detail).id;
    } catch {
      return;
    }
    handler.postMessage(event.detail).then(
      (value) => send('quorvex:shell-reply', { id, ok: true, value }),
      (error) => send('quorvex:shell-reply', { id, ok: false, error: String(error?.message ?? error) }),
    );
  });
  globalThis.__quorvexRelay = Object.freeze({
    deliver(message) {
      window.dispatchEvent(new CustomEvent('quorvex:shell-event', { detail: message }));
    },
  });
})();
)js";

const std::string_view kPageShellScript = R"js((() => {
  'use strict';
  if (location.protocol !== 'quorvex-app:' || location.host !== 'app') return;
  if (window.top !== window) return;
  const dispatch = window.dispatchEvent.bind(window);
  const listen = window.addEventListener.bind(window);
  const Event = CustomEvent;
  const { parse, stringify } = JSON;
  const pending = new Map();
  const handlers = new Map();
  let nextId = 1;

  listen('quorvex:shell-reply', (event) => {
    if (typeof event.detail !== 'string') return;
    const reply = parse(event.detail);
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(parse(reply.value));
    else call.reject(new Error(reply.error));
  });
  listen('quorvex:shell-event', (event) => {
    if (typeof event.detail !== 'string') return;
    const message = parse(event.detail);
    for (const subscription of [...handlers.values()]) {
      if (subscription.event !== message.event) continue;
      try {
        subscription.handler(message.payload);
      } catch (error) {
        console.error(error);
      }
    }
  });

  const invoke = (command, args = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      const detail = stringify({ id, command, args });
      pending.set(id, { resolve, reject });
      dispatch(new Event('quorvex:shell-invoke', { detail }));
    });

  const subscribe = async (event, handler) => {
    const id = nextId++;
    handlers.set(id, { event, handler });
    try {
      await invoke('plugin:event|listen', { event, handler: id });
    } catch (error) {
      handlers.delete(id);
      throw error;
    }
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      handlers.delete(id);
      invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
    };
  };

  const emit = (event, payload = null) => invoke('plugin:event|emit', { event, payload });

  Object.defineProperty(window, '__QUORVEX_SHELL__', {
    value: Object.freeze({ invoke, listen: subscribe, emit }),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  // Style elements that page scripts add (the client's page style, the terminal's sheets) carry
  // the nonce of the page's own style element, so the page's policy admits them.
  const createElement = Document.prototype.createElement;
  const nonceOfPage = () => document.querySelector('style[nonce]')?.nonce ?? '';
  Document.prototype.createElement = function (name, options) {
    const element = createElement.call(this, name, options);
    if (element instanceof HTMLStyleElement) {
      const nonce = nonceOfPage();
      if (nonce) element.setAttribute('nonce', nonce);
    }
    return element;
  };
})();
)js";

}  // namespace quorvex::platform::gtk
