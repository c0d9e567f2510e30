// Where the page's main thread spends a bench's measured stretches, from a
// Chromium trace: the stretches run from a `<name>-start` to the next
// `<name>-end` user-timing mark, and every traced slice of the renderer's main
// thread inside them adds its own time (without the slices nested in it) to
// the kind of work its name says. What no slice covers is the thread waiting
// (for the next frame, or for another process).

const KINDS = [
  ['garbage collection', (n) => /GC|Scavenge|Sweep|Mark-Compact/i.test(n)],
  ['script', (n) => /^(FunctionCall|EventDispatch|TimerFire|FireAnimationFrame|HandlePostMessage|RunMicrotasks|EvaluateScript|AsyncTask Run|V8\.|v8\.)|MessagePort|SerializedScriptValue|MutationObserver|FrameRequestCallback/.test(n)],
  ['the field taking the typed letter', (n) => /^(Editor::|TypingCommand|FrameSelection|InsertText|InputMethodController)/.test(n)],
  ['style', (n) => /^(UpdateLayoutTree|RecalculateStyles|ParseAuthorStyleSheet|StyleEngine|Document::(recalcStyle|updateStyle|rebuildLayoutTree))/.test(n)],
  ['layout', (n) => /^(Layout$|InlineNode::|LocalFrameView::(performLayout|layout|UpdateStyleAndLayout)|Document::UpdateStyleAndLayout|IntersectionObserver|ResizeObserver|ScrollAnchor)/.test(n)],
  ['compositor commit', (n) => n === 'Commit' || n === 'ProxyMain::BeginMainFrame::commit'],
  ['paint and compositing', (n) => /^(PrePaint|Paint|CullRectUpdate|Layerize|UpdateLayer|CompositeLayers|PaintArtifactCompositor|LocalFrameView::(Run|push)|WebFrameWidgetImpl::|BeginMainFrame|ProxyMain::|AnimationTimeline|PageAnimator)/.test(n)],
  ['the sheet canvas behind', (n) => /Canvas/.test(n)],
  ['task running (not broken down)', (n) => /^(RunTask|ThreadControllerImpl::RunTask|ThreadPool_RunTask)$/.test(n)],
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

// Chromium's own timing slices repeat the time of the slices they wrap.
const isTimingCopy = (name) => /^Blink\..*UpdateTime$|^Blink\.ForcedStyleAndLayout/.test(name);

/** Microseconds of the thread's own time inside the stretches marked `name`, by slice name. */
export function selfTimeByName(trace, name = 'palette-key') {
  const events = Array.isArray(trace) ? trace : trace.traceEvents;
  const windows = stretches(events, name);
  const byName = new Map();
  let busy = 0;
  let whole = 0;
  if (windows.length === 0) return { byName, busy, whole, stretches: 0 };
  const { pid, tid } = windows[0];
  const slices = selfTimes(events.filter((e) => e.ph === 'X' && e.pid === pid && e.tid === tid && e.dur > 0 && !isTimingCopy(e.name)));
  for (const w of windows) {
    whole += w.to - w.from;
    for (const s of slices) {
      if (s.to <= w.from || s.from >= w.to) continue;
      let own = overlap(s.from, s.to, w.from, w.to);
      for (const c of s.children) own -= overlap(c.from, c.to, w.from, w.to);
      byName.set(s.name, (byName.get(s.name) ?? 0) + own);
      // Time covered by a top-level slice is time the thread was busy.
      if (!s.nested) busy += overlap(s.from, s.to, w.from, w.to);
    }
  }
  return { byName, busy, whole, stretches: windows.length };
}

/**
 * Milliseconds per stretch, by kind of work, for the stretches marked `name`;
 * `count` is the number of stretches to divide by. Rows are [kind, ms], the
 * largest first, then the waiting and the whole stretch.
 */
export function traceBreakdown(trace, count, name = 'palette-key') {
  const { byName, busy, whole, stretches: found } = selfTimeByName(trace, name);
  if (found === 0) return [['no marked stretches in the trace', 0]];
  const totals = new Map();
  for (const [slice, us] of byName) totals.set(kindOf(slice), (totals.get(kindOf(slice)) ?? 0) + us);
  const perKey = (us) => us / 1000 / Math.max(1, count);
  return [
    ...[...totals].sort((a, b) => b[1] - a[1]).map(([k, us]) => [k, perKey(us)]),
    ['waiting (no work on the thread)', perKey(whole - busy)],
    ['whole stretch (key to frame drawn)', perKey(whole)],
  ];
}

/** Thread names by "pid:tid", from the trace's metadata. */
function threadNames(events) {
  const names = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args?.name ?? '?');
  return names;
}

/**
 * The threads that draw the page's frames: the renderer's main thread (the
 * one the marks are on), its compositor and raster workers, and the display
 * compositor and GPU threads of the other processes. The renderer's pool
 * workers also compile scripts; their slices say which is which.
 */
function frameThreads(events, pid) {
  const out = new Map();
  for (const [key, name] of threadNames(events)) {
    const own = key.startsWith(`${pid}:`);
    // Chromium runs the tile raster tasks on its pool's foreground workers.
    if (own && /^(CrRendererMain|Compositor|CompositorTileWorker|ThreadPoolForegroundWorker)/.test(name)) out.set(key, name);
    else if (!own && /^(VizCompositorThread|CrGpuMain|VizDisplay)/.test(name)) out.set(key, name);
  }
  return out;
}

// Slices that only wrap the task inside them, which is listed with its origin.
const WRAPPERS = new Set(['RunTask', 'TaskGraphRunner::RunTask']);

/** A slice's name, with the function that posted it when it is a posted task. */
const taskName = (e) => (e.args?.src_func ? `${e.name} (${e.args.src_func})` : e.name);

/**
 * Every slice of at least `minMs` on the frame threads that overlaps one of the
 * stretches marked `name`, stretch by stretch: [{ from, to, slices: [{ thread,
 * name, at, ms, depth }] }], times in ms from the stretch's start. Nested
 * slices are listed under the slice they are in (a greater depth); the bare task
 * wrappers are left out.
 */
export function longSlices(trace, name = 'palette-key', minMs = 4) {
  const events = Array.isArray(trace) ? trace : trace.traceEvents;
  const windows = stretches(events, name);
  if (windows.length === 0) return [];
  const threads = frameThreads(events, windows[0].pid);
  const perThread = new Map();
  for (const e of events) {
    if (e.ph !== 'X' || !(e.dur > 0) || isTimingCopy(e.name)) continue;
    const key = `${e.pid}:${e.tid}`;
    if (!threads.has(key)) continue;
    if (!perThread.has(key)) perThread.set(key, []);
    perThread.get(key).push(e);
  }
  const long = [];
  for (const [key, slices] of perThread) {
    const sorted = [...slices].sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const stack = [];
    for (const s of sorted) {
      while (stack.length && stack.at(-1) <= s.ts) stack.pop();
      if (s.dur >= minMs * 1000 && !WRAPPERS.has(s.name))
        long.push({ thread: threads.get(key), name: taskName(s), from: s.ts, to: s.ts + s.dur, depth: stack.length });
      stack.push(s.ts + s.dur);
    }
  }
  long.sort((a, b) => a.from - b.from || a.depth - b.depth);
  return windows.map((w) => ({
    ms: (w.to - w.from) / 1000,
    slices: long
      .filter((s) => s.to > w.from && s.from < w.to)
      .map((s) => ({ thread: s.thread, name: s.name, at: (s.from - w.from) / 1000, ms: (s.to - s.from) / 1000, depth: s.depth })),
  }));
}

/**
 * Summary of longSlices: for each thread kind and slice name, in how many
 * stretches it shows and its mean and greatest length. Rows are
 * [thread, slice, stretches, mean ms, max ms], the most frequent first.
 */
export function longSliceSummary(perStretch) {
  const rows = new Map();
  for (const stretch of perStretch) {
    const seen = new Set();
    for (const s of stretch.slices) {
      const thread = s.thread.replace(/\d+$/, '');
      const key = `${thread}\u0000${s.name}`;
      const row = rows.get(key) ?? { thread, name: s.name, stretches: 0, total: 0, count: 0, max: 0 };
      if (!seen.has(key)) row.stretches++;
      seen.add(key);
      row.total += s.ms;
      row.count++;
      row.max = Math.max(row.max, s.ms);
      rows.set(key, row);
    }
  }
  return [...rows.values()]
    .sort((a, b) => b.stretches - a.stretches || b.total - a.total)
    .map((r) => [r.thread, r.name, r.stretches, r.total / r.count, r.max]);
}
