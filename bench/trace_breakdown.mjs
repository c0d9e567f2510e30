// Where the page's main thread spends a bench's measured stretches, from a
// Chromium trace: the stretches run from a `<name>-start` to the next
// `<name>-end` user-timing mark, and every traced slice of the renderer's main
// thread inside them adds its own time (without the slices nested in it) to
// the kind of work its name says. What no slice covers is the thread waiting
// (for the next frame, or for another process).

const KINDS = [
  ['garbage collection', (n) => /GC|Scavenge|Sweep|Mark-Compact/i.test(n)],
  ['script', (n) => /^(FunctionCall|EventDispatch|TimerFire|FireAnimationFrame|HandlePostMessage|RunMicrotasks|EvaluateScript|V8\.|v8\.|RunTask$)|MessagePort|MutationObserver/.test(n)],
  ['style', (n) => /^(UpdateLayoutTree|RecalculateStyles|ScheduleStyleRecalculation|ParseAuthorStyleSheet|StyleEngine|Document::UpdateStyle)/.test(n)],
  ['layout', (n) => /^(Layout|UpdateLayout|LocalFrameView::layout|IntersectionObserver|ScrollAnchor|ResizeObserver)/.test(n)],
  ['paint and compositing', (n) => /^(PrePaint|Paint|Layerize|UpdateLayer|CompositeLayers|Commit|PaintArtifactCompositor|Rasterize|RasterTask|cc::|LocalFrameView::RunPaint|LocalFrameView::RunPrePaint|LocalFrameView::UpdateLifecyclePhases|ProxyMain::BeginMainFrame|BeginMainFrame|Animation)/.test(n)],
  ['hit testing', (n) => /^HitTest/.test(n)],
];

const kindOf = (name) => KINDS.find(([, test]) => test(name))?.[0] ?? 'other tasks';

/** Pairs of [start, end] in trace microseconds from the marks named `<name>-start` / `<name>-end`. */
function stretches(events, name) {
  const marks = events
    .filter((e) => (e.name === `${name}-start` || e.name === `${name}-end`) && e.ph !== 'M')
    .sort((a, b) => a.ts - b.ts);
  const out = [];
  let start = null;
  for (const m of marks) {
    if (m.name.endsWith('-start')) start = m;
    else if (start) {
      out.push({ from: start.ts, to: m.ts, pid: start.pid, tid: start.tid });
      start = null;
    }
  }
  return out;
}

/** Each complete slice of one thread with the time left once its nested slices are taken out. */
function selfTimes(slices) {
  const sorted = [...slices].sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const stack = [];
  const out = sorted.map((s) => ({ name: s.name, from: s.ts, to: s.ts + s.dur, children: [], nested: false }));
  for (const s of out) {
    while (stack.length && stack.at(-1).to <= s.from) stack.pop();
    if (stack.length) {
      stack.at(-1).children.push(s);
      s.nested = true;
    }
    stack.push(s);
  }
  return out;
}

const overlap = (a0, a1, b0, b1) => Math.max(0, Math.min(a1, b1) - Math.max(a0, b0));

/**
 * Milliseconds per stretch, by kind of work, for the stretches marked `name`;
 * `count` is the number of stretches to divide by. Rows are [kind, ms], the
 * largest first, then the waiting and the whole stretch.
 */
export function traceBreakdown(trace, count, name = 'palette-key') {
  const events = Array.isArray(trace) ? trace : trace.traceEvents;
  const windows = stretches(events, name);
  if (windows.length === 0) return [['no marked stretches in the trace', 0]];
  const { pid, tid } = windows[0];
  const slices = selfTimes(events.filter((e) => e.ph === 'X' && e.pid === pid && e.tid === tid && e.dur > 0));
  const totals = new Map();
  let busy = 0;
  let whole = 0;
  for (const w of windows) {
    whole += w.to - w.from;
    for (const s of slices) {
      if (s.to <= w.from || s.from >= w.to) continue;
      let own = overlap(s.from, s.to, w.from, w.to);
      for (const c of s.children) own -= overlap(c.from, c.to, w.from, w.to);
      totals.set(kindOf(s.name), (totals.get(kindOf(s.name)) ?? 0) + own);
    }
    // Time covered by a top-level slice is time the thread was busy.
    for (const s of slices) if (!s.nested) busy += overlap(s.from, s.to, w.from, w.to);
  }
  const perKey = (us) => us / 1000 / Math.max(1, count);
  return [
    ...[...totals].sort((a, b) => b[1] - a[1]).map(([k, us]) => [k, perKey(us)]),
    ['waiting (no work on the thread)', perKey(whole - busy)],
    ['whole stretch (key to frame drawn)', perKey(whole)],
  ];
}
