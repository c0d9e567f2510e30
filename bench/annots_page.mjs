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

// The editor as the user meets it, in the Annotate mode with its layer over the page.
async function editor() {
  const session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-annots-bench-',
    buildDir: build,
    viewport: { width: 1600, height: 1000 },
    prepare: (dir) => execFileSync(path.join(build, 'make_fixture'), ['drawing', path.join(dir, 'A1.pdf')]),
  });
  const { page } = session;
  // Waits in the page for `ready` (a function's text) and one frame more;
  // gives the time from `since` (a page clock reading, or the time stamp of
  // the event armed below) to that frame.
  const until = (ready, since) =>
    page.evaluate(
      ({ ready, since }) =>
        new Promise((resolve) => {
          const test = new Function(`return (${ready})()`);
          const check = () => (test() ? requestAnimationFrame(() => resolve(performance.now() - (typeof since === 'number' ? since : window.__benchT[since]))) : setTimeout(check, 1));
          check();
        }),
      { ready, since },
    );
  // Arms the page before a pointer event: the time from the event to the
  // first frame after `ready` (a function's text) holds; `measured` waits for it.
  const arm = (event, ready) =>
    page.evaluate(
      ({ event, ready }) => {
        const test = new Function(`return (${ready})()`);
        window.__benchDone = undefined;
        let at;
        const seen = (e) => {
          at = e.timeStamp;
          (window.__benchT ??= {})[event] = at;
        };
        addEventListener(event, seen, { capture: true, once: true });
        const check = () => (at !== undefined && test() ? requestAnimationFrame(() => (window.__benchDone = performance.now() - at)) : setTimeout(check, 1));
        check();
      },
      { event, ready },
    );
  const measured = async () => (await page.waitForFunction(() => window.__benchDone, null, { polling: 5 })).jsonValue();
  try {
    const sheet = path.join(session.dir, 'A1.pdf');
    const figures = { drawn: [], selected: [], moved: [], rendered: [] };
    for (let r = 0; r < rounds; r++) {
      const opened = await page.evaluate(async (sheet) => {
        const { getState, setState, actions } = window.__ostrane;
        await actions.openPath(sheet);
        setState({ mode: 'annotate' });
        const s = getState();
        const doc = s.docs.find((d) => d.id === s.active);
        return { doc: doc.id, uid: doc.pages[0].uid };
      }, sheet);
      // Everything the page shows of its current revision: its bitmap drawn and its annotations listed.
      const shows = `() => {
        const rev = String(window.__ostrane.getState().docs.find((d) => d.id === ${opened.doc}).pages[0].rev);
        return document.querySelector('.page-box[data-page="1"] [data-testid=annot-layer]')?.dataset.rev === rev
          && window.__ostrane.caches.main.best('${opened.doc}:${opened.uid}:' + rev + ':m:') !== undefined;
      }`;
      await until(shows, 0);
      const revNow = () => page.evaluate(({ doc }) => window.__ostrane.getState().docs.find((d) => d.id === doc).pages[0].rev, opened);

      const t = await page.evaluate(() => performance.now());
      await page.evaluate(async ({ doc, uid }) => {
        const { getState, actions } = window.__ostrane;
        const spec = (i) => ({ kind: 'shape', ellipse: false, rect: [60 + (i % 100) * 22, 60 + Math.floor(i / 100) * 30, 16, 20], color: [220, 38, 38], width: 2, opacity: 1 });
        await actions.edit({ kind: 'addAnnots', items: Array.from({ length: 5000 }, (_, i) => [uid, spec(i)]) }, getState().docs.find((d) => d.id === doc));
      }, opened);
      figures.drawn.push(await until(shows, t));

      // The annotation at the middle of the sheet, pressed, dragged 5 units and let go.
      const target = page.locator('.page-box[data-page="1"] .annot-box').nth(2500);
      const box = await target.boundingBox();
      const zoom = await page.evaluate(({ doc }) => window.__ostrane.getState().docs.find((d) => d.id === doc).zoom, opened);
      const id = await target.getAttribute('data-annot');
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await arm('pointerdown', `() => document.querySelector('.annot-selected') !== null`);
      await page.mouse.down();
      figures.selected.push(await measured());
      await page.mouse.move(box.x + box.width / 2 + 5 * zoom, box.y + box.height / 2 + 5 * zoom, { steps: 2 });
      const before = await revNow();
      await arm('pointerup', `() => document.querySelector('.annot-moved[data-placed][data-annot="${id}"]') !== null`);
      await page.mouse.up();
      figures.moved.push(await measured());
      // The page's own render of the move, which the moved pixels stand in for until it comes.
      await until(`() => window.__ostrane.getState().docs.find((d) => d.id === ${opened.doc}).pages[0].rev !== ${before}`, 0);
      figures.rendered.push(await until(`() => (${shows})() && !document.querySelector('.annot-moved')`, 'pointerup'));
      await page.evaluate(({ doc }) => window.__ostrane.actions.closeDoc(doc, true), opened);
    }
    return figures;
  } finally {
    await session.close();
  }
}

const reference = await drawingApp();
const ours = await editor();
console.log(`5,000 annotations on one A1 page, ${rounds} rounds, medians (editor / drawing app = ratio):`);
// `rendered` is the move as PDFium draws it on the page, against the same move in the drawing app.
for (const [what, theirs] of [['drawn', 'drawn'], ['selected', 'selected'], ['moved', 'moved'], ['rendered', 'moved']]) {
  const a = median(ours[what]);
  const b = median(reference[theirs]);
  console.log(`  ${what}: editor ${a.toFixed(1)} ms, drawing app ${b.toFixed(1)} ms, ratio ${(a / b).toFixed(2)}`);
}
