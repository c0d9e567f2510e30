// Pictures are asked for by page index. While a command that can change a
// document's page list (a page edit, undo or redo) is on its way, an index may
// name another page by the time the engine draws it, and a picture of the
// wrong sheet would be kept under the right one's key. So pictures wait for
// those commands, and are asked again when one started while they were drawn.

interface Changes {
  running: number;
  /** Counts every start and every end of a change. */
  epoch: number;
  settled: Promise<void>;
  settle: () => void;
}

const byDoc = new Map<number, Changes>();

function changesOf(doc: number): Changes {
  let c = byDoc.get(doc);
  if (!c) {
    c = { running: 0, epoch: 0, settled: Promise.resolve(), settle: () => {} };
    byDoc.set(doc, c);
  }
  return c;
}

/** Runs a command that may change the page list of `doc`. */
export async function pageChange<T>(doc: number, run: () => Promise<T>): Promise<T> {
  const c = changesOf(doc);
  if (c.running === 0) c.settled = new Promise((resolve) => (c.settle = resolve));
  c.running += 1;
  c.epoch += 1;
  try {
    return await run();
  } finally {
    c.running -= 1;
    c.epoch += 1;
    if (c.running === 0) c.settle();
  }
}

const MAX_ASKS = 4;

/** Asks for a picture of `doc` once no page change overlaps the asking. */
export async function withStablePages<T>(doc: number, ask: () => Promise<T>): Promise<T> {
  const c = changesOf(doc);
  for (let tries = 1; ; tries++) {
    if (c.running > 0) await c.settled;
    const epoch = c.epoch;
    const answer = await ask();
    if ((c.epoch === epoch && c.running === 0) || tries >= MAX_ASKS) return answer;
  }
}
