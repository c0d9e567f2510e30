// Work put off until the page has drawn a frame, or until it is idle.

/** Runs as soon as a frame has been drawn; answers the cancel. */
export function afterFrame(run: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/**
 * Runs once the page has nothing else to do (soon, where idle callbacks are
 * missing); answers the cancel. The browser may call an idle callback before
 * it draws the next frame, so the wait starts after one: what the last change
 * put on screen is shown before the idle work can hold anything up.
 */
export function whenIdle(run: () => void): () => void {
  let cancel = () => {};
  const frame = requestAnimationFrame(() => {
    if (typeof requestIdleCallback === 'function') {
      const handle = requestIdleCallback(run, { timeout: 1000 });
      cancel = () => cancelIdleCallback(handle);
    } else {
      const handle = setTimeout(run, 100);
      cancel = () => clearTimeout(handle);
    }
  });
  return () => {
    cancelAnimationFrame(frame);
    cancel();
  };
}
