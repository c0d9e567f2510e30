// Edits the open editor has not yet written to its record: the record is
// brought up to date a moment after typing pauses, and at once before it is
// saved, printed or copied.

const flushers = new Map<number, () => void>();

export function registerFlush(id: number, flush: () => void): () => void {
  flushers.set(id, flush);
  return () => {
    if (flushers.get(id) === flush) flushers.delete(id);
  };
}

/** Writes the record's pending edits, if its editor has any. */
export const flushEdits = (id: number): void => flushers.get(id)?.();

/**
 * `work` once typing has paused for `ms` (and the last change is painted),
 * however often it is asked for before; `now()` runs pending work at once.
 */
export function whenQuiet(work: () => void, ms: number): { ask: () => void; now: () => void } {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const run = () => {
    timer = null;
    work();
  };
  return {
    ask: () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => requestAnimationFrame(() => setTimeout(() => timer === null || run(), 0)), ms);
    },
    now: () => {
      if (timer === null) return;
      clearTimeout(timer);
      run();
    },
  };
}
