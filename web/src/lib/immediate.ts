/**
 * React's scheduler posts each of its tasks through a MessageChannel when the page has no
 * `setImmediate`. WebKit carries every MessagePort message through its network process, so each
 * render (the countdown's, once a second) cost a round trip across three processes. A zero-delay
 * timer does the same job inside the page. The scheduler looks for `setImmediate` once, as it
 * loads: this module is imported before React.
 */
const scope = globalThis as { setImmediate?: (callback: () => void) => unknown };

if (typeof scope.setImmediate !== 'function') {
  scope.setImmediate = (callback: () => void) => setTimeout(callback, 0);
}

export {};
