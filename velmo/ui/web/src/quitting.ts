// Quitting: the window closes once no command is running and no document has
// unsaved markups; an update install can take over what happens then.
import * as engine from './engine';
import { afterCommits, commandsRunning } from './saving';
import { getState, setState } from './store';

const defaultQuit = () => void engine.destroyWindow().catch(() => {});
let quitContinuation: () => void = defaultQuit;

/** Replaces what happens once quitting is allowed (an update install does). */
export function setQuitContinuation(run: () => void): void {
  quitContinuation = run;
}

/** Forgets a taken-over quit: the user stayed after all. */
export function cancelQuit(): void {
  quitContinuation = defaultQuit;
}

export function runQuit(): void {
  const run = quitContinuation;
  quitContinuation = defaultQuit;
  run();
}

function focusedTextField(): HTMLElement | null {
  const el = document.activeElement as HTMLElement | null;
  return el?.matches('input, textarea, [contenteditable="true"]') ? el : null;
}

/** Whether the window may close now; otherwise it asks first or waits for running commands. */
export async function requestQuit(): Promise<boolean> {
  const field = focusedTextField();
  if (field || commandsRunning()) {
    field?.blur();
    void afterCommits().then(async () => {
      if (await requestQuit()) runQuit();
    });
    return false;
  }
  const dirty = getState().docs.find((d) => d.meta.dirty);
  if (dirty) {
    setState({ closing: { doc: dirty.id, quit: true }, active: dirty.id });
    return false;
  }
  return true;
}

