// Run-time style sheets that survive the page's content security policy.
//
// The desktop window serves each page with a style-src directive that lists a fresh nonce, and a
// browser that sees a nonce no longer honours 'unsafe-inline': a <style> element added at run
// time without that nonce is silently ignored. The page's own <style> element carries the nonce
// (the shell fills it in per load), so we read it from there (the `nonce` property keeps the value
// even where the browser hides the attribute) and give it to every style element we add. Styles
// set through the CSS object model (element.style.x = ...) are never blocked, which is how the
// toolkit applies per-element styles; class rules (pressed states, key frames, scroll bars,
// placeholders) need a sheet, and that is what this module adds.

let knownNonce: string | undefined;

/** The nonce of the page's style elements, or "" when the page has none. */
export function pageStyleNonce(doc: Document = document): string {
  if (knownNonce) return knownNonce;
  const carrier = doc.querySelector<HTMLStyleElement>('style[nonce]');
  const nonce = carrier ? carrier.nonce || carrier.getAttribute('nonce') || '' : '';
  if (nonce) knownNonce = nonce;
  return nonce;
}

/**
 * Adds a style element with the given id and rules to the page head, carrying the page's nonce.
 * Does nothing when an element with that id exists already; returns the element either way.
 */
export function injectStyleSheet(id: string, cssText: string, doc: Document = document): HTMLStyleElement {
  const existing = doc.getElementById(id);
  if (existing instanceof HTMLStyleElement) return existing;
  const element = doc.createElement('style');
  element.id = id;
  const nonce = pageStyleNonce(doc);
  if (nonce) element.nonce = nonce;
  element.textContent = cssText;
  doc.head.appendChild(element);
  return element;
}

/** Removes the style element with the given id, if any. */
export function removeStyleSheet(id: string, doc: Document = document): void {
  const existing = doc.getElementById(id);
  if (existing instanceof HTMLStyleElement) existing.remove();
}

/**
 * Gives the page's nonce to every style element under `root` that the page's policy refused (it
 * has no sheet) and re-applies its rules, so that sheets a library created on its own (the
 * terminal component adds several) take effect. Returns how many elements were adopted. Without a
 * page nonce it does nothing, and a sheet in effect (a page without such a policy) is left alone:
 * parsing it again would only cost the page a new style pass.
 */
export function adoptStyleElements(root: ParentNode, doc: Document = document): number {
  const nonce = pageStyleNonce(doc);
  if (!nonce) return 0;
  let adopted = 0;
  for (const element of root.querySelectorAll('style')) {
    if (element.nonce === nonce || element.sheet !== null) continue;
    element.nonce = nonce;
    // Replacing the text makes the browser evaluate the sheet again, now with the nonce.
    const rules = element.textContent ?? '';
    element.textContent = rules;
    adopted++;
  }
  return adopted;
}

/**
 * Keeps adopting style elements that are added as direct children of the given elements (the
 * terminal component adds its sheets there, and adds new ones when its renderer changes).
 * Returns a function that stops watching.
 */
export function watchStyleElements(parents: Element[], doc: Document = document): () => void {
  if (!pageStyleNonce(doc) || typeof MutationObserver === 'undefined') return () => {};
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node instanceof HTMLStyleElement && record.target instanceof Element) {
          adoptStyleElements(record.target, doc);
          break;
        }
      }
    }
  });
  // Only direct children: the terminal rewrites its rows constantly, deeper in the tree.
  for (const parent of parents) observer.observe(parent, { childList: true });
  return () => observer.disconnect();
}
