// Where the page's own start went, for the performance log: the shell's
// figures count from its own start, these from the page's navigation start,
// so they show how long the window and its web process took to begin loading
// the page. They go on a line of their own, before the first-paint line, whose
// form stays the one its readers know.
const SCRIPTS_RAN = 'scripts-ran';

/** The label of the line with the page's own start times. */
export const PAGE_START_LABEL = 'page-start';

/** Marks the moment the page's scripts have all run; the entry module calls it first. */
export function noteScriptsRan(): void {
  performance.mark(SCRIPTS_RAN);
}

/** "page=Xms scripts=Yms": now and the scripts' end, in ms since the page's navigation started. */
export function pageTimes(): string {
  const ran = performance.getEntriesByName(SCRIPTS_RAN, 'mark')[0];
  const scripts = ran ? ` scripts=${ran.startTime.toFixed(1)}ms` : '';
  return `page=${performance.now().toFixed(1)}ms${scripts}`;
}

type PerfReport = (label: string, detail: string) => Promise<unknown>;

/**
 * Writes the page's start times, then the first-paint line with `detail`.
 * In that order, once the first is written: a run that ends after its
 * first-paint line has both.
 */
export async function reportFirstPaint(report: PerfReport, detail: string): Promise<void> {
  const times = pageTimes();
  await report(PAGE_START_LABEL, times).catch(() => {});
  await report('first-paint', detail).catch(() => {});
}
