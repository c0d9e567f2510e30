// The update the back end found and downloaded: the notice that offers it, the
// restart that installs it once every drawing is saved or let go, and the
// check the user asks for.
import * as engine from '../engine';
import { errText, type UpdateInfo } from '../engine';
import { requestQuit, runQuit, setQuitContinuation } from '../quitting';
import { getState, setState, toast } from '../store';

/** Holds the ready update; only the first one is announced. */
export function updateReady(info: UpdateInfo): void {
  const first = getState().update === null;
  setState({ update: info });
  if (first)
    toast('info', `Velmo ${info.version} is ready`, 'It installs when you restart Velmo. Nothing changes until then.', {
      label: 'Restart to update',
      run: () => void restartToUpdate(),
    });
}

async function installUpdate(): Promise<void> {
  try {
    // When the installer starts the program ends, and this never answers.
    await engine.updateInstall();
  } catch (e) {
    toast('error', "The update didn't start", `${errText(e)} Velmo will try again next time it starts.`);
  }
}

/** Quits through the close guard, then installs. Cancelling the guard installs nothing. */
export async function restartToUpdate(): Promise<void> {
  if (!getState().update) return;
  setQuitContinuation(() => void installUpdate());
  if (await requestQuit()) runQuit();
}

/** Asks the back end now, whatever the automatic checks say. */
export async function checkForUpdatesNow(): Promise<void> {
  try {
    const result = await engine.updateCheck(true);
    if (result.ready) updateReady(result.ready);
    else toast('success', 'Velmo is up to date', `Version ${getState().build?.version ?? ''}.`);
  } catch (e) {
    toast('error', "Velmo couldn't check for updates", `${errText(e)} Check the internet connection and try again.`);
  }
}
