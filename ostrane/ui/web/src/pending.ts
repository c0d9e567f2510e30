// Commands whose feature this build does not have yet say so plainly instead
// of doing nothing.
import { showToast } from './store';

/** A run function that tells the user the named feature is not there yet. */
export const notYet = (what: string) => () => {
  showToast('info', 'Not available yet', `This version of Ostrane can't ${what} yet.`);
};
