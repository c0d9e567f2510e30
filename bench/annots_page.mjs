// Usage: node bench/annots_page.mjs [build-dir] [rounds]   — 5,000 annotations on one A1 page, in the editor
// beside the drawing app's 5,000 markups, both on their real pages in Debian's Chromium against their test hosts.
//
// For each app, the median over the rounds of:
// - drawn: adding the 5,000 in one step, and drawing the sheet with them
//   (the editor: the page's bitmap re-rendered by PDFium with its annotations;
//   the drawing app: its markup canvas painting all 5,000);
// - selected: what selecting one needs (the editor: the page's annotation
//   list, which its annotate layer hit-tests; the drawing app: one markup
//   chosen in its store and the next frame);
// - moved: one move command and the redrawn result (the editor: `updateAnnot`
//   of one annotation and the page re-rendered; the drawing app: a move of
//   one markup merged into the page).
// Each figure is printed with the editor's time over the drawing app's.
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startPageSession, startSheetBench } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(root, process.argv[2] ?? 'build');
const rounds = Number(process.argv[3] ?? 5);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function drawingApp() {
  const bench = await startSheetBench({ buildDir: build, prefix: 'velmo-annots-bench-' });
  try {
    return await bench.page.evaluate(async (rounds) => {
      const { getState, engine, actions } = window.__velmo;
      const doc = getState().docs[0].id;
      const painted = (n) => new Promise((resolve) => {
        const check = () => (document.querySelector('[data-testid="markup-canvas"]')?.dataset.painted === String(n) ? requestAnimationFrame(() => resolve()) : setTimeout(check, 1));
        check();
      });
      const figures = { drawn: [], selected: [], moved: [] };
      for (let r = 0; r < rounds; r++) {
        const old = getState().docs[0].markups.map((m) => m.id);
        if (old.length) actions.applyDelta(doc, await engine.markupCmd(doc, { kind: 'delete', ids: old }));
        await painted(0);
        const drafts = Array.from({ length: 5000 }, (_, i) => ({ kind: 'rect', page: 0, geom: { t: 'rect', r: [60 + (i % 100) * 22, 60 + Math.floor(i / 100) * 30, 16, 20] }, style: {} }));
        let t = performance.now();
        actions.applyDelta(doc, await engine.markupCmd(doc, { kind: 'add', drafts }));
        await painted(5000);
        figures.drawn.push(performance.now() - t);
        const ids = getState().docs[0].markups.map((m) => m.id);
        t = performance.now();
        window.__velmo.setState((st) => ({ docs: st.docs.map((d) => (d.id === doc ? { ...d, sel: [ids[2500]] } : d)) }));
        await new Promise((resolve) => requestAnimationFrame(() => resolve()));
        figures.selected.push(performance.now() - t);
        t = performance.now();
        actions.applyDelta(doc, await engine.markupCmd(doc, { kind: 'move', ids: [ids[2500]], dx: 5, dy: 5 }));
        await new Promise((resolve) => requestAnimationFrame(() => resolve()));
        figures.moved.push(performance.now() - t);
      }
      return figures;
    }, rounds);
  } finally {
    await bench.close();
  }
}

async function editor() {
  const session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-annots-bench-',
    buildDir: build,
    viewport: { width: 1600, height: 1000 },
    prepare: (dir) => execFileSync(path.join(build, 'make_fixture'), ['drawing', path.join(dir, 'A1.pdf')]),
  });
  try {
    const sheet = path.join(session.dir, 'A1.pdf');
    return await session.page.evaluate(async ({ sheet, rounds }) => {
      const { getState, actions } = window.__ostrane;
      const call = (cmd, args) => window.__SHELL__.invoke(cmd, args);
      const figures = { drawn: [], selected: [], moved: [] };
      for (let r = 0; r < rounds; r++) {
        await actions.openPath(sheet);
        const s = getState();
        const doc = s.docs.find((d) => d.id === s.active);
        const page = doc.pages[0];
        const spec = (i) => ({ kind: 'shape', ellipse: false, rect: [60 + (i % 100) * 22, 60 + Math.floor(i / 100) * 30, 16, 20], color: [220, 38, 38], width: 2, opacity: 1 });
        const items = Array.from({ length: 5000 }, (_, i) => [page.uid, spec(i)]);
        let t = performance.now();
        await actions.edit({ kind: 'addAnnots', items });
        await call('render_page', { doc: doc.id, uid: page.uid, width: 1600, thumb: false });
        figures.drawn.push(performance.now() - t);
        t = performance.now();
        const list = await call('list_annots', { doc: doc.id, uid: page.uid });
        const hit = list.find((a) => a.rect[0] <= 1160 && a.rect[0] + a.rect[2] >= 1160 && a.rect[1] <= 800 && a.rect[1] + a.rect[3] >= 800) ?? list[2500];
        figures.selected.push(performance.now() - t);
        t = performance.now();
        const [x, y, w, h] = hit.rect;
        await actions.edit({ kind: 'updateAnnot', uid: page.uid, id: hit.id, rect: [x + 5, y + 5, w, h] });
        await call('render_page', { doc: doc.id, uid: page.uid, width: 1600, thumb: false });
        figures.moved.push(performance.now() - t);
        actions.closeDoc(doc.id, true);
      }
      return figures;
    }, { sheet, rounds });
  } finally {
    await session.close();
  }
}

const reference = await drawingApp();
const ours = await editor();
console.log(`5,000 annotations on one A1 page, ${rounds} rounds, medians (editor / drawing app = ratio):`);
for (const what of ['drawn', 'selected', 'moved']) {
  const a = median(ours[what]);
  const b = median(reference[what]);
  console.log(`  ${what}: editor ${a.toFixed(1)} ms, drawing app ${b.toFixed(1)} ms, ratio ${(a / b).toFixed(2)}`);
}
