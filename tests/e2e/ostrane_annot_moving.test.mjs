// Moving an annotation in the PDF editor, in Chromium on the real engine (the
// test host): it stands at its new place the moment it is let go, drawn from
// its own pixels, while the page renders again behind; then the page shows
// exactly what PDFium draws of the saved file, and the layer holds the
// listing of the page's new revision, never the old one.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { annotating, until } from './ostrane_annotating.mjs';
import { hostCommand, startPageSession, writePdf } from './support.mjs';

/** Two A4 pages with a line of words and a ruled grid under where the square goes. */
function writeSheets(file) {
  const grid = Array.from({ length: 12 }, (_, i) => `${100 + i * 15} 500 m ${100 + i * 15} 700 l`).join(' ');
  const content = `BT /F1 18 Tf 72 740 Td (Site plan revision C) Tj ET 0.2 0.4 0.8 RG 1 w ${grid} S`;
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>'];
  for (let i = 0; i < 2; i++) {
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 7 0 R >> >> >>`,
      `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    );
  }
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  writePdf(file, objects);
}

let session;
let file;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-annot-moving-',
    viewport: { width: 1400, height: 1000 },
    prepare: (dir) => writeSheets(path.join(dir, 'sheets.pdf')),
  });
  file = path.join(session.dir, 'sheets.pdf');
});
after(() => session?.close());
afterEach(() =>
  session.act(() => {
    const s = window.__ostrane.getState();
    s.docs.forEach((d) => window.__ostrane.actions.closeDoc(d.id, true));
    window.__ostrane.setState({ toasts: [] });
  }),
);

const { activeDoc, openAnnotating, tool, pageOrigin, drag, listed } = annotating(() => session, () => file);

/** The first page's current revision, the revision its layer's list is of, and whether its bitmap of that revision is held. */
const pageState = (doc) =>
  session.act((doc) => {
    const page = window.__ostrane.getState().docs.find((d) => d.id === doc).pages[0];
    const layer = document.querySelector('.page-box[data-page="1"] [data-testid=annot-layer]');
    const drawn = window.__ostrane.caches.main.best(`${doc}:${page.uid}:${page.rev}:m:`) !== undefined;
    return { rev: page.rev, listedRev: Number(layer?.dataset.rev ?? -1), drawn };
  }, doc);

const settled = async (doc) => {
  await until(async () => {
    const s = await pageState(doc);
    return s.listedRev === s.rev && s.drawn && (await session.page.locator('.annot-moved').count()) === 0;
  }, 'the page drawn and listed at its revision');
};

/** Where an element of the first page stands, in page units at zoom 1. */
const placeOf = (selector) =>
  session.act((selector) => {
    const el = document.querySelector(`.page-box[data-page="1"] ${selector}`);
    return el && [el.offsetLeft, el.offsetTop, el.offsetWidth, el.offsetHeight];
  }, selector);

/** A filled square of 80 × 60 at (120, 160) on the first page, as listed once the page has it. */
async function addSquare(doc, uid) {
  await session.act(
    ({ id, uid }) => {
      const d = window.__ostrane.getState().docs.find((x) => x.id === id);
      const spec = { kind: 'shape', ellipse: false, rect: [120, 160, 80, 60], color: [220, 38, 38], fill: [255, 214, 0], width: 3, opacity: 1 };
      return window.__ostrane.actions.edit({ kind: 'addAnnot', uid, spec }, d);
    },
    { id: doc, uid },
  );
  await settled(doc);
  const [square] = await listed(doc, uid);
  return square;
}

describe('moving an annotation', () => {
  test('it stands at its new place when let go; the page then shows PDFium\u2019s render of the saved file and the new revision\u2019s list', async () => {
    const d = await openAnnotating();
    const uid = d.pages[0].uid;
    const square = await addSquare(d.id, uid);
    const revBefore = (await pageState(d.id)).rev;
    await tool('Select');

    const [ox, oy] = await pageOrigin();
    const { mouse } = session.page;
    await mouse.move(ox + 160, oy + 190);
    await mouse.down();
    await mouse.move(ox + 190, oy + 210, { steps: 3 });
    await mouse.move(ox + 220, oy + 230, { steps: 3 });
    // While it is dragged, its own pixels follow the pointer.
    const dragged = await placeOf('.annot-moved:not([data-placed])');
    assert.ok(dragged && Math.abs(dragged[0] - (square.rect[0] + 60)) <= 1 && Math.abs(dragged[1] - (square.rect[1] + 40)) <= 1, `dragged at ${dragged}`);
    // Let go, it stands there at once, selected there, before the page has rendered the move.
    await mouse.up();
    const placed = await session.act(() => {
      const moved = document.querySelector('.page-box[data-page="1"] .annot-moved[data-placed]');
      const frame = document.querySelector('.page-box[data-page="1"] .annot-selected');
      const box = (el) => el && [el.offsetLeft, el.offsetTop, el.offsetWidth, el.offsetHeight];
      return { moved: box(moved), frame: box(frame), pixels: moved?.querySelector('canvas')?.width ?? 0 };
    });
    const want = [square.rect[0] + 60, square.rect[1] + 40];
    assert.ok(placed.moved && placed.pixels > 0, 'the moved pixels are shown');
    assert.ok(Math.abs(placed.moved[0] - want[0]) <= 1 && Math.abs(placed.moved[1] - want[1]) <= 1, `moved at ${placed.moved}`);
    assert.ok(Math.abs(placed.frame[0] - want[0]) <= 1 && Math.abs(placed.frame[1] - want[1]) <= 1, `frame at ${placed.frame}`);

    // Then the page's own render and the list of its new revision take over.
    await settled(d.id);
    const now = await pageState(d.id);
    assert.ok(now.rev > revBefore, 'the move made a new revision');
    const [moved] = await listed(d.id, uid);
    assert.ok(Math.abs(moved.rect[0] - want[0]) < 0.5 && Math.abs(moved.rect[1] - want[1]) < 0.5, `listed at ${moved.rect}`);
    // The hit area and the frame come from the new list, not the old one.
    const hit = await placeOf(`.annot-box[data-annot="${moved.id}"]`);
    assert.ok(Math.abs(hit[0] - moved.rect[0]) <= 1 && Math.abs(hit[1] - moved.rect[1]) <= 1, `hit area at ${hit}`);
    // What the page shows is PDFium's render of the saved file, pixel for pixel.
    const saved = path.join(session.dir, 'moved.pdf');
    await hostCommand(session.base, 'save_doc', { doc: d.id, dest: saved, copy: true, lock: false });
    const same = await session.act(async (saved) => {
      const canvas = document.querySelector('.page-box[data-page="1"] canvas.page-canvas');
      const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const reopened = await window.__SHELL__.invoke('open_pdf', { path: saved, password: null });
      const reply = await window.__SHELL__.invoke('render_page', { doc: reopened.id, uid: reopened.pages[0].uid, width: canvas.width, thumb: false });
      await window.__SHELL__.invoke('close_pdf', { doc: reopened.id });
      const rendered = new Uint8Array(reply, 8);
      let differing = 0;
      for (let i = 0; i < shown.length; i++) if (shown[i] !== rendered[i]) differing += 1;
      return { differing, size: shown.length, rendered: rendered.length };
    }, saved);
    assert.equal(same.rendered, same.size);
    assert.equal(same.differing, 0);
    assert.equal((await activeDoc()).undoLabel, 'Move');
  });
});

describe('nudging after a gesture', () => {
  test('an arrow key goes on from where a drag or a resize left the annotation, and the saved file keeps it', async () => {
    const d = await openAnnotating();
    const uid = d.pages[0].uid;
    const square = await addSquare(d.id, uid);
    await tool('Select');
    const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 0.5);
    const landsAt = async (want, what) => {
      await until(async () => near((await listed(d.id, uid))[0].rect, want), what);
      await settled(d.id);
    };

    await drag([160, 190], [260, 190]);
    const [x, y, w, h] = square.rect;
    await landsAt([x + 100, y, w, h], 'dragged 100 points right');
    await session.page.keyboard.press('ArrowRight');
    await landsAt([x + 101, y, w, h], 'one point on from the drag');

    const handle = session.page.locator('.page-box[data-page="1"] [data-handle=se]');
    await handle.waitFor();
    const at = await handle.boundingBox();
    const { mouse } = session.page;
    await mouse.move(at.x + at.width / 2, at.y + at.height / 2);
    await mouse.down();
    await mouse.move(at.x + at.width / 2 + 40, at.y + at.height / 2 + 30, { steps: 4 });
    await mouse.up();
    await until(async () => Math.abs((await listed(d.id, uid))[0].rect[2] - (w + 40)) < 1, 'resized');
    await settled(d.id);
    const [resized] = await listed(d.id, uid);
    await session.page.keyboard.press('ArrowDown');
    const [rx, ry, rw, rh] = resized.rect;
    await landsAt([rx, ry + 1, rw, rh], 'one point down from the resize');

    const saved = path.join(session.dir, 'nudged.pdf');
    await hostCommand(session.base, 'save_doc', { doc: d.id, dest: saved, copy: true, lock: false });
    const reopened = await hostCommand(session.base, 'open_pdf', { path: saved, password: null });
    const [kept] = await hostCommand(session.base, 'list_annots', { doc: reopened.id, uid: reopened.pages[0].uid });
    await hostCommand(session.base, 'close_pdf', { doc: reopened.id });
    assert.ok(near(kept.rect, [rx, ry + 1, rw, rh]), `saved at ${kept.rect}, nudged from ${resized.rect}`);
  });
});
