// Usage: node bench/editor_text_edit.mjs [build-dir] [rounds]   — in-place text editing on a dense A4 page.
//
// The page holds a 55-line paragraph of notes and 400 labels (the same page
// as text_edit_bench.cpp). Each round clicks the paragraph and types one
// character, in the editor's Edit mode and in the drawing app's Edit text
// tool, each on its real page in Debian's Chromium against its test host:
// - click: from the pointer press to the first frame with the caret drawn
//   in the opened paragraph (target for the editor: under 100 ms);
// - typed: from the key press to the first frame after the page's picture
//   of the new revision is painted (target: under 200 ms).
// Times start at the input event's own time stamp and end at the frame
// after the change, the same rule for both apps. p50 and p95 are printed
// per app with the editor's over the drawing app's as a ratio.
import path from 'node:path';
import { hostCommand, sheetPointer, startPageSession, writePdf } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const buildDir = path.resolve(root, process.argv[2] ?? 'build');
const ROUNDS = Number(process.argv[3] ?? 15);

function writeDensePage(file) {
  const lines = ['BT /F1 9 Tf'];
  for (let line = 0; line < 55; line++)
    lines.push(`1 0 0 1 40 ${800 - line * 11} Tm (Line ${line + 1} of the general notes: all dimensions in millimetres.) Tj`);
  for (let i = 0; i < 400; i++) lines.push(`1 0 0 1 ${330 + (i % 8) * 32} ${790 - Math.floor(i / 8) * 15} Tm (TAG-${i}) Tj`);
  lines.push('ET');
  const content = lines.join('\n');
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
  ]);
}

const percentile = (list, p) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

/**
 * Loads the app again with listeners that see every pointer press and key
 * press before the app's own (which may stop them), keeping their time
 * stamps in `window.__input`.
 */
async function watchInput(page, app) {
  await page.addInitScript(() => {
    const input = { pressed: 0, keyed: 0 };
    window.__input = input;
    window.addEventListener('pointerdown', (e) => (input.pressed = e.timeStamp), true);
    window.addEventListener('keydown', (e) => (input.keyed = e.timeStamp), true);
  });
  await page.reload();
  await page.waitForFunction((g) => window[g]?.getState().ready, `__${app}`);
}

/**
 * Puts watchers in the page: every picture painted on a canvas is noted with
 * the page revision shown then and the frame after it. `revision` and `steps` are the
 * sources of functions giving the edited page's revision and the document's
 * count of steps in that app (made here, as the page's rules allow no
 * evaluated text later).
 */
function installWatchers(page, { revision, steps }) {
  return page.evaluate(({ revision, steps }) => {
    const rev = new Function(revision);
    const bench = { paints: [], rev, steps: new Function(steps) };
    window.__bench = bench;
    const ctx = CanvasRenderingContext2D.prototype;
    for (const name of ['drawImage', 'putImageData']) {
      const original = ctx[name];
      ctx[name] = function (...args) {
        const paint = { canvas: this.canvas, rev: rev(), shown: null };
        bench.paints.push(paint);
        requestAnimationFrame((t) => (paint.shown = t));
        return original.apply(this, args);
      };
    }
    // Resolves with the frame after `selector` first matches.
    bench.shown = (selector) =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`${selector} never showed`)), 30_000);
        const seen = () => {
          if (!document.querySelector(selector)) return false;
          observer.disconnect();
          clearTimeout(timer);
          requestAnimationFrame((t) => resolve(t));
          return true;
        };
        const observer = new MutationObserver(seen);
        if (!seen()) observer.observe(document.body, { subtree: true, childList: true, attributes: true });
      });
  }, { revision, steps });
}

/** Arms a wait for the caret, presses at `screen`, and answers the milliseconds from the press to the caret's frame. */
async function clickToCaret(page, screen, caret) {
  // Not awaited here: the caret comes only after the press.
  await page.evaluate((caret) => {
    window.__bench.caret = window.__bench.shown(caret);
  }, caret);
  await page.mouse.click(screen[0], screen[1]);
  return page.evaluate(async () => (await window.__bench.caret) - window.__input.pressed);
}

/** Types one character and answers the milliseconds from the key press to the frame after the page's new picture. */
async function typeToRedraw(page, picture) {
  const before = await page.evaluate(() => window.__bench.rev());
  await page.keyboard.press('x');
  return page.evaluate(
    ({ picture, before }) =>
      new Promise((resolve, reject) => {
        const started = performance.now();
        const check = () => {
          const b = window.__bench;
          const paint = b.paints.find((p) => p.rev > before && p.shown !== null && p.canvas.matches(picture));
          if (paint) return resolve(paint.shown - window.__input.keyed);
          if (performance.now() - started > 30_000) return reject(new Error('the page was never drawn again'));
          setTimeout(check, 5);
        };
        check();
      }),
    { picture, before },
  );
}

/**
 * Runs the rounds in `app`: click, caret, type, redraw, then keeps the edit
 * and waits until it is one more step of the document; the pause after it
 * lets the page read its blocks again, as a press on the old blocks would be
 * refused as changed text.
 */
async function rounds(page, { app, screen, caret, picture, keep }) {
  const figures = { click: [], typed: [] };
  for (let i = 0; i < ROUNDS; i++) {
    await page.waitForSelector('.text-block');
    figures.click.push(await clickToCaret(page, screen, caret));
    await page.waitForTimeout(200);
    figures.typed.push(await typeToRedraw(page, picture));
    const before = await page.evaluate(() => window.__bench.steps());
    await page.keyboard.press(keep);
    await page.waitForFunction((before) => window.__bench.steps() > before, before).catch(async (e) => {
      const toasts = await page.evaluate((g) => window[g].getState().toasts.map((t) => `${t.title}: ${t.body ?? ''}`), `__${app}`);
      throw new Error(`round ${i + 1}: the edit never became a step (${toasts.join('; ') || 'no message'})`, { cause: e });
    });
    await page.waitForTimeout(700);
  }
  return figures;
}

/** The notes paragraph: the leftmost block (the labels make one block right of it). */
const paragraphOf = (blocks) => blocks.reduce((a, b) => (b.rect[0] < a.rect[0] ? b : a));

async function editor() {
  let file;
  const session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-text-edit-bench-',
    buildDir,
    viewport: { width: 1600, height: 1000 },
    prepare: (dir) => writeDensePage((file = path.join(dir, 'dense.pdf'))),
  });
  try {
    const { page } = session;
    await watchInput(page, 'ostrane');
    await session.act((f) => window.__ostrane.actions.openPath(f), file);
    await page.waitForFunction(() => window.__ostrane.getState().docs.length === 1);
    await session.act(() => window.__ostrane.setState((s) => ({ mode: 'edit', docs: s.docs.map((d) => ({ ...d, zoom: 1, fit: null })) })));
    await page.waitForSelector('.text-block');
    const doc = await session.act(() => window.__ostrane.getState().docs[0]);
    const block = paragraphOf(await hostCommand(session.base, 'text_blocks', { doc: doc.id, uid: doc.pages[0].uid }));
    const layer = await page.locator('[data-edit-layer]').first().boundingBox();
    await installWatchers(page, {
      revision: 'return window.__ostrane.getState().docs[0].pages[0].rev;',
      steps: 'return window.__ostrane.getState().docs[0].steps.length;',
    });
    const figures = await rounds(page, {
      app: 'ostrane',
      screen: [layer.x + block.rect[0] + 30, layer.y + block.rect[1] + block.rect[3] / 2],
      caret: '.text-edit-caret',
      picture: '.page-box[data-page="1"] canvas.page-canvas',
      keep: 'Escape',
    });
    return { ...figures, block: block.rect };
  } finally {
    await session.close();
  }
}

async function drawingApp() {
  let file;
  const session = await startPageSession({
    prefix: 'velmo-text-edit-bench-',
    buildDir,
    viewport: { width: 1600, height: 1000 },
    prepare: (dir) => writeDensePage((file = path.join(dir, 'dense.pdf'))),
  });
  try {
    const { page } = session;
    await watchInput(page, 'velmo');
    await session.act((f) => window.__velmo.actions.openPath(f), file);
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return d?.view && d.meta.load.state === 'ready';
    });
    await session.act(() => window.__velmo.markup.setTool('edittext'));
    await page.waitForSelector('.text-block');
    const doc = await session.act(() => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active);
    });
    const block = paragraphOf(await hostCommand(session.base, 'text_blocks', { doc: doc.id, uid: doc.pages[doc.page].uid }));
    const screen = await sheetPointer(() => page).screen([block.rect[0] + 30, block.rect[1] + block.rect[3] / 2]);
    const active = 'const s = window.__velmo.getState(); const d = s.docs.find((x) => x.id === s.active);';
    await installWatchers(page, { revision: `${active} return d.pages[d.page].rev;`, steps: `${active} return d.meta.history.length;` });
    const figures = await rounds(page, {
      app: 'velmo',
      screen,
      caret: '[data-testid=text-edit-caret]',
      picture: 'canvas.sheet-picture[data-kind=main], canvas.sheet-picture[data-kind=detail]',
      keep: 'Enter',
    });
    return { ...figures, block: block.rect };
  } finally {
    await session.close();
  }
}

const ours = await editor();
const theirs = await drawingApp();
const ms = (v) => `${v.toFixed(1)} ms`;
console.log(`In-place text editing on a dense A4 page (55-line paragraph, 400 labels), ${ROUNDS} rounds`);
console.log(`  paragraph clicked: editor ${ours.block.map(Math.round)}, drawing app ${theirs.block.map(Math.round)}`);
for (const [what, label, target] of [
  ['click', 'click to caret drawn', 100],
  ['typed', 'typed key to page redrawn', 200],
]) {
  const line = [50, 95].map((p) => {
    const a = percentile(ours[what], p);
    const b = percentile(theirs[what], p);
    return `p${p} editor ${ms(a)}, drawing app ${ms(b)}, ratio ${(a / b).toFixed(2)}`;
  });
  console.log(`  ${label} (editor target under ${target} ms): ${line.join('; ')}`);
}
