// Usage: node bench/editor_zoom.mjs [build-dir] [rounds]   — zoom from fit to 400 % on a 36 x 24 in sheet.
//
// A generated CAD-like sheet (36 x 24 in, thousands of strokes) fitted to the
// pane, then zoomed to 400 %: the time from the zoom until the pictures in
// view are final ("sharp": the moment they stop changing), in the editor's
// page view and in the drawing app's document view on the same file, each
// against its test host. The target is the editor within 1.1 times the
// drawing app. A sheet the editor's back end refuses ends the run with its
// reason.
import path from 'node:path';
import { startPageSession, writePdf } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const buildDir = path.resolve(root, process.argv[2] ?? 'build');
const ROUNDS = Number(process.argv[3] ?? 3);

function writeSheet(file) {
  const strokes = [];
  for (let i = 0; i < 4000; i++) {
    const x = 36 + ((i * 37) % 2520);
    const y = 36 + ((i * 53) % 1656);
    strokes.push(`${x} ${y} m ${x + 40 + (i % 90)} ${y + (i % 7) * 6} l`);
  }
  const content = `0.4 w ${strokes.join(' ')} S BT /F1 18 Tf 2200 60 Td (SHEET A-101) Tj ET`;
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2592 1728] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
}

/**
 * Milliseconds from the zoom until the pictures in view settle: the first
 * frame after which the drawn pictures (their bitmap widths and whether they
 * show) no longer change for half a second. The same rule for both apps.
 */
function timeToSharp(page, zoomIn, pictures) {
  return page.evaluate(async ({ zoomIn, pictures }) => {
    const signature = new Function(pictures);
    const before = signature();
    const t0 = performance.now();
    new Function(zoomIn)();
    let last = before;
    let changedAt = null;
    for (;;) {
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      const seen = signature();
      if (seen !== last) {
        last = seen;
        changedAt = now;
      }
      if (changedAt !== null && seen !== before && now - changedAt > 500) return changedAt - t0;
      if (now - t0 > 60_000) return Infinity;
    }
  }, { zoomIn, pictures });
}

/** Bitmap pixels per device pixel of the sharpest picture shown: 1 is as sharp as the screen. */
const sharpness = (page, selector) =>
  page.evaluate((selector) => Math.max(...[...document.querySelectorAll(selector)]
    .filter((c) => c.style.display !== 'none' && c.style.visibility !== 'hidden' && c.getBoundingClientRect().width > 0)
    .map((c) => c.width / (c.getBoundingClientRect().width * devicePixelRatio))), selector);

const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];

async function editor() {
  let file;
  const session = await startPageSession({ app: 'ostrane', prefix: 'ostrane-zoom-bench-', buildDir, viewport: { width: 1600, height: 1000 }, prepare: (dir) => writeSheet((file = path.join(dir, 'sheet.pdf'))) });
  try {
    await session.act((p) => window.__ostrane.actions.openPath(p), file);
    if (!(await session.act(() => window.__ostrane.getState().docs.length)))
      throw new Error(`the editor did not open ${file}: ${await session.act(() => window.__ostrane.getState().toasts.at(-1)?.body)}`);
    const times = [];
    for (let i = 0; i < ROUNDS; i++) {
      await session.act(() => window.__ostrane.setState((s) => ({ docs: s.docs.map((d) => ({ ...d, fit: 'width' })) })));
      await session.page.waitForTimeout(1500);
      times.push(await timeToSharp(session.page,
        "const s = window.__ostrane.getState(); window.__ostrane.setState({ docs: s.docs.map((d) => ({ ...d, zoom: 4, fit: null })) });",
        "return [...document.querySelectorAll('[data-pane=main] .page-box canvas')].map((c) => `${c.width}:${c.style.visibility}:${c.style.display}`).join();"));
    }
    return { first: times[0], ms: median([...times]), sharpness: await sharpness(session.page, '[data-pane=main] .page-box canvas') };
  } finally {
    await session.close();
  }
}

async function drawingApp() {
  let file;
  const session = await startPageSession({ prefix: 'velmo-zoom-bench-', buildDir, viewport: { width: 1600, height: 1000 }, prepare: (dir) => writeSheet((file = path.join(dir, 'sheet.pdf'))) });
  try {
    await session.act((p) => window.__velmo.actions.openPath(p), file);
    await session.page.waitForFunction(() => window.__velmo.getState().docs[0]?.meta.load.state === 'ready', null, { timeout: 60_000 });
    await session.act(() => {
      const { getState, setState, actions } = window.__velmo;
      setState({ pagesView: false, split: false, docLayout: 'single' });
      actions.setDocView(true, getState().docs[0].id);
    });
    await session.page.waitForSelector('.docview-page canvas');
    const times = [];
    for (let i = 0; i < ROUNDS; i++) {
      await session.act(() => window.__velmo.setState((s) => ({ docs: s.docs.map((d) => ({ ...d, dzoom: { ...d.dzoom, fit: 'width' } })) })));
      await session.page.waitForTimeout(1500);
      times.push(await timeToSharp(session.page,
        "const s = window.__velmo.getState(); window.__velmo.setState({ docs: s.docs.map((d) => ({ ...d, dzoom: { ...d.dzoom, zoom: 4, fit: null } })) });",
        "return [...document.querySelectorAll('.docview-page canvas, .docview-page img')].map((c) => `${c.width}:${c.hidden}`).join();"));
    }
    return { first: times[0], ms: median([...times]), sharpness: await sharpness(session.page, '.docview-page canvas') };
  } finally {
    await session.close();
  }
}

const ours = await editor();
const theirs = await drawingApp();
console.log(`editor page view: fit to 400 % sharp in ${ours.ms.toFixed(0)} ms (median of ${ROUNDS}), ${ours.sharpness.toFixed(2)} bitmap pixels a screen pixel`);
console.log(`drawing app document view: fit to 400 % sharp in ${theirs.ms.toFixed(0)} ms (median of ${ROUNDS}), ${theirs.sharpness.toFixed(2)} bitmap pixels a screen pixel`);
console.log(`first zoom of each run: editor ${ours.first.toFixed(0)} ms, drawing app ${theirs.first.toFixed(0)} ms, ratio ${(ours.first / theirs.first).toFixed(2)}`);
console.log(`ratio editor / drawing app: ${(ours.ms / theirs.ms).toFixed(2)} (target 1.1 or less)`);
