// When the page first renders. Started with a drawing, the window's first
// frame is that drawing's: the empty window drawn before it would hold the
// main thread for a layout and a paint of the whole window while the page is
// about to ask for the file. Anything else shows as soon as start-up is ready:
// the start screen, a password prompt, the message of a file that would not
// open, and whatever the window has once opening takes longer than a moment.
import { getState, subscribe, type AppState } from './store';

export const FIRST_FRAME_AT_LATEST_MS = 1000;

type StartState = Pick<AppState, 'ready' | 'startupOpening' | 'docs' | 'password'>;

/** Whether the page has something of its own to show yet. */
export const worthShowing = (s: StartState): boolean =>
  s.ready && (!s.startupOpening || s.docs.length > 0 || s.password !== null);

/** Calls `show` once: when the page is worth showing, or after `FIRST_FRAME_AT_LATEST_MS` at the latest. */
export function whenWorthShowing(show: () => void): void {
  let shown = false;
  let stop = () => {};
  const once = () => {
    if (shown) return;
    shown = true;
    stop();
    clearTimeout(timer);
    show();
  };
  const timer = setTimeout(once, FIRST_FRAME_AT_LATEST_MS);
  if (worthShowing(getState())) return once();
  stop = subscribe((s) => {
    if (worthShowing(s)) once();
  });
}
