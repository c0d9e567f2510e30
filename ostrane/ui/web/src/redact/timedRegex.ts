// The user's own expression is searched in a worker, so one that backtracks
// without end is stopped after a time limit instead of freezing the window.
export const REGEX_TIME_LIMIT_MS = 3000;
export const REGEX_TOO_SLOW = 'That expression takes too long to search. Try a simpler one.';

type Range = [number, number];

const WORKER_SOURCE = `onmessage = (e) => {
  const { source, flags, text } = e.data;
  try {
    const out = [];
    for (const m of text.matchAll(new RegExp(source, flags))) if (m[0].length) out.push([m.index, m.index + m[0].length]);
    postMessage({ out });
  } catch (err) {
    postMessage({ error: String(err && err.message ? err.message : err) });
  }
};`;

/** Non-empty matches [start, end), left to right. */
export function matchesNow(source: string, flags: string, text: string): Range[] {
  const out: Range[] = [];
  for (const m of text.matchAll(new RegExp(source, flags))) if (m[0].length) out.push([m.index!, m.index! + m[0].length]);
  return out;
}

/** One worker for a whole search; `close` ends it. Without workers it matches in place. */
export class TimedMatcher {
  private worker: Worker | null = null;
  private url: string | null = null;

  constructor(private readonly limitMs = REGEX_TIME_LIMIT_MS) {}

  private start(): Worker {
    this.url = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
    this.worker = new Worker(this.url);
    return this.worker;
  }

  matches(source: string, flags: string, text: string): Promise<Range[]> {
    if (typeof Worker === 'undefined') return Promise.resolve(matchesNow(source, flags, text));
    const worker = this.worker ?? this.start();
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.close();
        reject(new Error(REGEX_TOO_SLOW));
      }, this.limitMs);
      worker.onmessage = (e: MessageEvent<{ out?: Range[]; error?: string }>) => {
        clearTimeout(timer);
        if (e.data.error !== undefined) reject(new Error(e.data.error));
        else resolve(e.data.out ?? []);
      };
      worker.postMessage({ source, flags, text });
    });
  }

  close(): void {
    this.worker?.terminate();
    this.worker = null;
    if (this.url) URL.revokeObjectURL(this.url);
    this.url = null;
  }
}
