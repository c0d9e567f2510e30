// While a menu is open it has every key: its handler hears each key press
// before any other handler of the page, and nothing else hears it. The one
// window listener is added when this module loads, ahead of the listeners that
// views add when they mount, so that a view's own Escape (a selected stamp,
// a waiting placement) never takes a key from an open menu.
type KeyHandler = (e: KeyboardEvent) => void;

let owner: KeyHandler | null = null;

if (typeof window !== 'undefined') {
  window.addEventListener(
    'keydown',
    (e) => {
      if (!owner) return;
      e.stopImmediatePropagation();
      owner(e);
    },
    true,
  );
}

/** Gives every key press to `handler` until the returned function is called. */
export function takeMenuKeys(handler: KeyHandler): () => void {
  owner = handler;
  return () => {
    if (owner === handler) owner = null;
  };
}
