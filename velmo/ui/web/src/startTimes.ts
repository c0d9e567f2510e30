// Where the page's own start went, for the first-paint line of the
// performance log: the shell's figure counts from its own start, these from
// the page's navigation start, so the line shows how long the window and its
// web process took to begin loading the page.
const SCRIPTS_RAN = 'scripts-ran';

/** Marks the moment the page's scripts have all run; the entry module calls it first. */
export function noteScriptsRan(): void {
  performance.mark(SCRIPTS_RAN);
}

/** " page=Xms scripts=Yms": now and the scripts' end, in ms since the page's navigation started. */
export function pageTimes(): string {
  const ran = performance.getEntriesByName(SCRIPTS_RAN, 'mark')[0];
  const scripts = ran ? ` scripts=${ran.startTime.toFixed(1)}ms` : '';
  return ` page=${performance.now().toFixed(1)}ms${scripts}`;
}
