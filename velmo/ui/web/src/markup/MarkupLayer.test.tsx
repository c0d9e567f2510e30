// The sheet's pointer layer against a stand-in shell that records what is sent:
// a gesture fed as raw pointer updates followed by moves (Chromium) must send
// the same previews and the same new markup as the moves alone (WebKitGTK),
// each preview already at the raw update, and nothing twice.
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { OpenedDoc, Point } from '../engine';
import { host, installDialogHarness, root, sent } from '../testing/dialogHarness';

// One drawing line on the sheet: ends at (100, 100) and (300, 100).
const LINEWORK = new Float32Array([100, 100, 300, 100]);

// Any other command (the add among them) is only recorded: what matters is what the page sends.
installDialogHarness(() => ({
  page_vectors: () => LINEWORK.slice().buffer,
  page_words: () => new ArrayBuffer(0),
  markup_preview: (args: Record<string, unknown>) => {
    const draft = args.draft as Record<string, unknown>;
    const paths = [{ d: JSON.stringify(draft.geom), stroke: [229, 50, 45], width: 2, fill: null, opacity: 1, fillOpacity: 0, multiply: false, dash: null, round: false }];
    return { ...draft, id: 0, no: 1, shape: { paths, texts: [] }, bbox: [0, 0, 1, 1] };
  },
}));

beforeEach(() => {
  // What jsdom leaves out and the layer touches on the way.
  if (!HTMLElement.prototype.setPointerCapture) HTMLElement.prototype.setPointerCapture = () => {};
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
  if (!window.matchMedia)
    window.matchMedia = (() => ({ matches: false, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
  if (!window.ResizeObserver)
    window.ResizeObserver = class {
      observe() {}
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
  return () => {
    delete (window as { onpointerrawupdate?: unknown }).onpointerrawupdate;
  };
});

type Step = ['down' | 'up' | 'move', Point, { alt?: boolean; shift?: boolean }?] | ['key', string];

interface Case {
  tool: string;
  snap: boolean;
  steps: Step[];
  /** Previews the moves send: one per move that changes the draft. */
  movePreviews: number;
  /** The second point of the first preview sent after the first move, when it is fixed by the case. */
  firstMoveEnd?: Point;
  /** Stored markups of the sheet, and the one selected. */
  markups?: Record<string, unknown>[];
  selected?: number;
  /** What the press lands on, when not the layer itself. */
  pressOn?: string;
}

// A stored rectangle, selected: its corner handle reshapes it through previews of the changed markup.
const STORED_RECT = {
  id: 5,
  no: 1,
  kind: 'rect',
  page: 0,
  geom: { t: 'rect', r: [100, 100, 200, 100] },
  shape: { paths: [{ d: 'M100 100H300V200H100Z', stroke: [229, 50, 45], width: 2, fill: null, opacity: 1, fillOpacity: 0, multiply: false, dash: null, round: false }], texts: [] },
  bbox: [99, 99, 202, 102],
  editable: true,
};

const CASES: Case[] = [
  {
    tool: 'rect',
    snap: false,
    movePreviews: 3,
    steps: [['down', [200, 300]], ['move', [230, 320]], ['move', [260, 350], { shift: true }], ['move', [290, 361]], ['up', [290, 361]]],
  },
  {
    tool: 'polyline',
    snap: false,
    movePreviews: 4,
    steps: [
      ['down', [200, 200]], ['up', [200, 200]],
      ['move', [240, 210]], ['move', [260, 230]],
      ['down', [260, 230]], ['up', [260, 230]],
      ['move', [300, 250], { shift: true }], ['move', [330, 240]],
      ['key', 'Enter'],
    ],
  },
  {
    tool: 'length',
    snap: true,
    // The pointer passes 3 and 4 pixels from the line's right end: the length ends on
    // it both times, so the second move asks for nothing new.
    movePreviews: 3,
    steps: [['down', [150, 160]], ['move', [297, 103]], ['move', [304, 98]], ['move', [250, 170]], ['move', [298, 104]], ['up', [298, 104]]],
    firstMoveEnd: [300, 100],
  },
  {
    tool: 'select',
    snap: false,
    markups: [STORED_RECT],
    selected: 5,
    pressOn: '[data-handle="2"]',
    steps: [['down', [300, 200]], ['move', [340, 230]], ['move', [380, 260], { shift: true }], ['move', [420, 250]], ['up', [420, 250]]],
    movePreviews: 3,
  },
  {
    tool: 'callout',
    snap: false,
    movePreviews: 2,
    steps: [['down', [400, 400]], ['move', [450, 360]], ['move', [520, 330]], ['up', [520, 330]]],
  },
];

function pointer(type: string, [x, y]: Point, mods: { alt?: boolean; shift?: boolean } = {}): MouseEvent {
  const e = new MouseEvent(type, {
    bubbles: true,
    cancelable: true,
    clientX: x,
    clientY: y,
    button: 0,
    buttons: type === 'pointerup' ? 0 : 1,
    altKey: !!mods.alt,
    shiftKey: !!mods.shift,
  });
  Object.defineProperty(e, 'pointerId', { value: 1 });
  return e;
}

const previewsSent = () => sent.filter((s) => s.cmd === 'markup_preview').map((s) => s.args);
const addsSent = () => sent.filter((s) => s.cmd === 'markup_cmd').map((s) => s.args);

/** Runs the gesture on a fresh A1 sheet; with `raw` each move is preceded by its raw update. */
async function draw(c: Case, raw: boolean) {
  vi.resetModules();
  sent.length = 0;
  if (raw) (window as { onpointerrawupdate?: unknown }).onpointerrawupdate = null;
  const store = await import('../store');
  const { MarkupLayer } = await import('./MarkupLayer');
  const { setTool } = await import('./editing');
  const pages = [{ uid: 7, w: 2384, h: 1684, label: null, rev: 0 }];
  const opened: OpenedDoc = { id: 1, path: '/d/a1.pdf', name: 'a1.pdf', pages, openMs: 1, encrypted: false, guard: null };
  const doc = store.newDocState(opened);
  const markups = c.markups ?? [];
  const sel = c.selected === undefined ? [] : [c.selected];
  store.setState({ docs: [{ ...doc, markups, sel, meta: { ...doc.meta, load: { state: 'ready' } } }], active: 1 });
  store.setState({ settings: { ...store.getState().settings, snap: c.snap } });
  act(() => setTool(c.tool));
  const view = { zoom: 1, x: 0, y: 0 };
  await act(async () => root.render(<MarkupLayer doc={store.docById(1)!} view={view} space={false} />));
  // Snapping needs the sheet's linework in first.
  await act(async () => {});
  const layer = host.querySelector<HTMLElement>('[data-testid="markup-layer"]')!;
  // Previews sent by the moves themselves; with raw updates the updates send them all.
  let sentByMoves = 0;
  for (const step of c.steps) {
    if (step[0] === 'key') {
      await act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key: step[1], bubbles: true })));
      continue;
    }
    const [kind, at, mods] = step;
    if (kind === 'move' && raw) {
      await act(async () => void layer.dispatchEvent(pointer('pointerrawupdate', at, mods)));
    }
    const type = kind === 'down' ? 'pointerdown' : kind === 'up' ? 'pointerup' : 'pointermove';
    const before = previewsSent().length;
    const target = (kind === 'down' && c.pressOn && host.querySelector(c.pressOn)) || layer;
    await act(async () => void target.dispatchEvent(pointer(type, at, mods)));
    if (kind === 'move') sentByMoves += previewsSent().length - before;
  }
  const shown = [...host.querySelectorAll('[data-previews] path')].map((p) => p.getAttribute('d'));
  return { previews: previewsSent(), adds: addsSent(), sentByMoves, shown };
}

describe('previews asked for at the raw pointer update', () => {
  it.each(CASES)('$tool: the same drafts as with moves alone', async (c) => {
    const plain = await draw(c, false);
    // The first layer goes before the second comes, as a fresh page would have it.
    act(() => root.render(null));
    const early = await draw(c, true);

    expect(plain.sentByMoves).toBe(c.movePreviews);
    expect(early.sentByMoves).toBe(0);
    expect(early.previews).toEqual(plain.previews);
    // The finished drawing is the same new markup, sent once.
    expect(plain.adds).toHaveLength(1);
    expect(early.adds).toEqual(plain.adds);
    // Reshaping previews the stored markup itself.
    if (c.selected !== undefined) expect(plain.previews.map((p) => p.of)).toEqual(plain.previews.map(() => c.selected));
    if (c.firstMoveEnd) {
      const first = plain.previews.find((p) => ((p.draft as { geom: { pts?: Point[] } }).geom.pts ?? []).length === 2);
      expect((first!.draft as { geom: { pts: Point[] } }).geom.pts[1]).toEqual(c.firstMoveEnd);
    }
  });

  it('shows the answer of the early request once the move has run', async () => {
    const c = CASES[0];
    const early = await draw({ ...c, steps: c.steps.slice(0, -1) }, true);
    const last = early.previews[early.previews.length - 1].draft as { geom: unknown };
    expect(early.shown).toEqual([JSON.stringify(last.geom)]);
  });
});

describe('the preview queue', () => {
  it('keeps the answer in flight when the pointer comes back to where it was asked for', async () => {
    vi.resetModules();
    sent.length = 0;
    const waiting: (() => void)[] = [];
    const shell = window.__SHELL__!;
    const answerNow = shell.invoke;
    window.__SHELL__ = {
      ...shell,
      invoke: (cmd: string, args: Record<string, unknown> = {}) =>
        cmd === 'markup_preview'
          ? new Promise((resolve) => {
              const answer = answerNow(cmd, args);
              waiting.push(() => resolve(answer));
            })
          : answerNow(cmd, args),
    };
    const store = await import('../store');
    const { MarkupLayer } = await import('./MarkupLayer');
    const { setTool } = await import('./editing');
    const pages = [{ uid: 7, w: 2384, h: 1684, label: null, rev: 0 }];
    const doc = store.newDocState({ id: 1, path: '/d/a1.pdf', name: 'a1.pdf', pages, openMs: 1, encrypted: false, guard: null });
    store.setState({ docs: [{ ...doc, meta: { ...doc.meta, load: { state: 'ready' } } }], active: 1 });
    act(() => setTool('rect'));
    await act(async () => root.render(<MarkupLayer doc={store.docById(1)!} view={{ zoom: 1, x: 0, y: 0 }} space={false} />));
    const layer = host.querySelector<HTMLElement>('[data-testid="markup-layer"]')!;
    const fire = (type: string, at: Point) => act(async () => void layer.dispatchEvent(pointer(type, at)));
    await fire('pointerdown', [200, 300]);
    await fire('pointermove', [260, 340]);
    await fire('pointermove', [280, 360]);
    await fire('pointermove', [260, 340]);
    expect(previewsSent()).toHaveLength(1);
    await act(async () => waiting.shift()!());
    // Its answer is shown, and nothing more is asked for.
    const asked = previewsSent()[0].draft as { geom: unknown };
    expect(asked.geom).toEqual({ t: 'rect', r: [200, 300, 60, 40] });
    expect([...host.querySelectorAll('[data-previews] path')].map((p) => p.getAttribute('d'))).toEqual([JSON.stringify(asked.geom)]);
    expect(previewsSent()).toHaveLength(1);
  });
});
