// The PDF editor's page view on its real engine (the test host): pages on A4,
// A1, 36 x 24 in sheets and turned pages opened from a file and drawn sharp,
// finding words across pages with the hits over them, the zoom steps and fits,
// a gone recent file, a protected one, closing while pages are drawn, and
// reading aloud through the system voice.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import path from 'node:path';
import { startPageSession, writePdf } from './support.mjs';
import { closeEveryDoc, pageUntil, writeLinework } from './ostrane_page_steps.mjs';

// [width, height, rotation] in points: A4, A1, a 36 x 24 in sheet, A4 turned a quarter and a half.
const SHEETS = [[595, 842, 0], [1684, 2384, 0], [2592, 1728, 0], [595, 842, 90], [595, 842, 180]];

/** Pages of the given sizes, each with "Plan note <n>" near its top left (as shown). */
function writeSheets(file, sheets, copies = 1) {
  const all = Array.from({ length: copies }, () => sheets).flat();
  const kids = all.map((_, i) => `${3 + i * 2} 0 R`).join(' ');
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${all.length} >>`];
  all.forEach(([w, h, rotate], i) => {
    const text = `BT /F1 24 Tf 72 ${h - 96} Td (Plan note ${i + 1}) Tj ET`;
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${h}]${rotate ? ` /Rotate ${rotate}` : ''} /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 ${3 + all.length * 2} 0 R >> >> >>`,
      `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    );
  });
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  writePdf(file, objects);
}

/** `pages` A4 pages, each with `lines` lines "Bay <page>.<line> of the grid". */
function writeBays(file, pages, lines) {
  const kids = Array.from({ length: pages }, (_, i) => `${3 + i * 2} 0 R`).join(' ');
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`];
  for (let i = 0; i < pages; i++) {
    const text = Array.from({ length: lines }, (_, j) => `BT /F1 12 Tf 72 ${800 - j * 18} Td (Bay ${i + 1}.${j + 1} of the grid) Tj ET`).join('\n');
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 ${3 + pages * 2} 0 R >> >> >>`,
      `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    );
  }
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  writePdf(file, objects);
}

/** pdftoppm's picture of a part of page 1 at `dpi`, as RGB bytes. */
function popplerPart(file, dpi, { x, y, w, h }) {
  const ppm = execFileSync('pdftoppm', ['-r', String(dpi), '-x', String(x), '-y', String(y), '-W', String(w), '-H', String(h), '-f', '1', '-l', '1', file], { maxBuffer: 64 << 20 });
  // "P6\n<w> <h>\n255\n" then the pixels.
  let at = 0;
  for (let lines = 0; lines < 3; at++) if (ppm[at] === 10) lines++;
  return ppm.subarray(at);
}

let session;
let sheets;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-page-real-',
    viewport: { width: 1400, height: 900 },
    prepare: (dir) => {
      writeSheets(path.join(dir, 'sheets.pdf'), SHEETS);
      writeSheets(path.join(dir, 'long.pdf'), [[595, 842, 0]], 60);
      writeBays(path.join(dir, 'bays.pdf'), 30, 40);
      writeLinework(path.join(dir, 'linework.pdf'));
      writeSheets(path.join(dir, 'gone.pdf'), [[595, 842, 0]]);
      writeSheets(path.join(dir, 'open.pdf'), [[595, 842, 0]]);
      // qpdf reads the password from its argument list here; it is a test file's.
      execFileSync('qpdf', ['--encrypt', 'letmein', 'owner-pw', '256', '--', path.join(dir, 'open.pdf'), path.join(dir, 'locked.pdf')]);
    },
  });
  sheets = path.join(session.dir, 'sheets.pdf');
});
after(() => session?.close());
afterEach(() => closeEveryDoc(session, { toasts: [], find: false }));

const open = (file, password) => session.act(([f, p]) => window.__ostrane.actions.openPath(f, p), [file, password]);
const doc = () => session.act(() => {
  const s = window.__ostrane.getState();
  const d = s.docs.find((x) => x.id === s.active);
  return d && { id: d.id, zoom: d.zoom, fit: d.fit, page: d.page, pages: d.pages, search: d.search };
});
const toasts = () => session.act(() => window.__ostrane.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]));
const until = (check, what, limitMs = 10_000) => pageUntil(check, what, limitMs);
/** Drawn canvases of the main pane: page number, bitmap width, box width in CSS pixels. */
const drawn = () => session.page.$$eval('[data-pane=main] .page-box', (boxes) => boxes
  .map((b) => ({ n: Number(b.dataset.page), canvas: b.querySelector('canvas'), box: b.getBoundingClientRect().width }))
  .filter((x) => x.canvas.style.visibility !== 'hidden')
  .map((x) => ({ n: x.n, width: x.canvas.width, height: x.canvas.height, box: x.box })));

describe('pages from the real engine', () => {
  test('A4, A1, 36 x 24 in and turned pages come with their shown sizes and are drawn at the zoom in steps of 64', async () => {
    await open(sheets);
    const d = await doc();
    assert.deepEqual(d.pages.map((p) => [Math.round(p.w), Math.round(p.h)]), [[595, 842], [1684, 2384], [2592, 1728], [842, 595], [595, 842]]);
    await session.act(() => window.__ostrane.setState((s) => ({ docs: s.docs.map((x) => ({ ...x, zoom: 0.1, fit: null })) })));
    const wanted = (n) => Math.max(64, Math.ceil((d.pages[n - 1].w * 0.1) / 64) * 64);
    // A blurry picture of the fitted zoom may show first; the exact width follows.
    await until(async () => {
      const list = await drawn();
      return list.length === 5 && list.every((p) => p.width === wanted(p.n));
    }, 'all five drawn at their widths');
    for (const p of await drawn()) {
      const page = d.pages[p.n - 1];
      assert.ok(Math.abs(p.height - Math.round((p.width * page.h) / page.w)) <= 1, `page ${p.n} height ${p.height}`);
    }
    // The picture is the page's own: its top-left text is dark, its far corner white.
    const ink = await session.page.$eval('[data-pane=main] .page-box[data-page="2"] canvas', (c) => {
      const g = c.getContext('2d');
      const area = g.getImageData(0, 0, Math.round(c.width * 0.6), Math.round(c.height * 0.15)).data;
      let dark = 0;
      for (let i = 0; i < area.length; i += 4) if (area[i] < 200) dark += 1;
      return { dark, corner: [...g.getImageData(c.width - 2, c.height - 2, 1, 1).data] };
    });
    assert.ok(ink.dark > 0, 'text on page 2');
    assert.deepEqual(ink.corner, [255, 255, 255, 255]);
  });

  test('fit width and fit page follow the pane; the zoom steps keep to their list', async () => {
    await open(sheets);
    // The file's remembered place (the zoom of the test before) gives way to the fit.
    await session.page.keyboard.press('Control+0');
    await until(async () => (await doc()).fit === 'width' && (await doc()).zoom < 0.6, 'fitted');
    const pane = await session.page.locator('[data-pane=main]').evaluate((el) => ({ w: el.clientWidth, h: el.clientHeight }));
    assert.equal((await doc()).zoom, Math.round(Math.min(8, (pane.w - 60) / 2592) * 1000) / 1000);
    await session.page.keyboard.press('Control+9');
    await until(async () => (await doc()).fit === 'page', 'fit page');
    await until(async () => (await doc()).zoom === Math.round(Math.min((pane.w - 60) / 2592, (pane.h - 48) / 842) * 1000) / 1000, 'page fitted');
    await session.page.keyboard.press('Control+1');
    await session.page.keyboard.press('Control+Equal');
    await session.page.keyboard.press('Control+Equal');
    assert.equal((await doc()).zoom, 1.25);
    await session.page.keyboard.press('Control+Minus');
    assert.equal((await doc()).zoom, 1.1);
  });

  test('find lists hits on every page from the engine, steps across pages and draws the focused hit over its words', async () => {
    await open(path.join(session.dir, 'long.pdf'));
    await session.page.keyboard.press('Control+f');
    const box = session.page.getByRole('textbox', { name: 'Find in document' });
    await box.fill('plan note');
    await box.press('Enter');
    await until(async () => (await doc()).search?.done, 'search done');
    const search = (await doc()).search;
    assert.equal((await toasts()).find(([, title]) => title === 'Search stopped'), undefined);
    assert.equal(search.hits.length, 60);
    assert.deepEqual([...new Set(search.hits.map((h) => h.page))].length, 60);
    const [x, y, w, h] = search.hits[0].rects[0];
    assert.ok(x > 60 && x < 90 && y > 60 && y < 100 && w > 50 && h > 10, `first hit at ${[x, y, w, h]}`);
    await box.press('Enter');
    await until(async () => (await doc()).page === 1, 'on page 2');
    await until(async () => (await session.page.locator('.page-box[data-page="2"] .find-hit.focused').count()) === 1, 'focused hit drawn');
    await session.page.getByRole('button', { name: 'Show all results' }).click();
    assert.equal(await session.page.locator('.find-list li').count(), 60);
    assert.match(await session.page.locator('.find-list li').first().innerText(), /^p\. 1…\s*Plan note 1/);
  });

  test('with 1,200 hits the list holds the first 500 and says how to see the rest', async () => {
    await open(path.join(session.dir, 'bays.pdf'));
    // The list's switch is the window's, left as an earlier search left it.
    await session.act(() => window.__ostrane.setState({ findList: false }));
    await session.page.keyboard.press('Control+f');
    const box = session.page.getByRole('textbox', { name: 'Find in document' });
    await box.fill('of the grid');
    await box.press('Enter');
    await until(async () => (await doc()).search?.done, 'search done', 30_000);
    assert.equal((await doc()).search.hits.length, 1200);
    await session.page.getByRole('button', { name: 'Show all results' }).click();
    const list = session.page.getByRole('list', { name: 'Results' });
    await list.waitFor();
    const hits = list.getByRole('button');
    assert.equal(await hits.count(), 500);
    // The first 500 in document order: 40 a page, so the last listed is page 13's last line.
    assert.match(await hits.first().innerText(), /^p\. 1…[\s\S]*\bBay 1\.1\s*of the grid/);
    assert.match(await hits.last().innerText(), /^p\. 13…[\s\S]*\bBay 13\.20\s*of the grid/);
    const items = list.locator(':scope > li');
    assert.equal(await items.count(), 501);
    assert.equal(await items.last().innerText(), 'Showing the first 500 of 1200. Narrow the search to see the rest.');
  });

  test('closing a document while its pages are drawn loses no other tab and shows no error', async () => {
    await open(path.join(session.dir, 'long.pdf'));
    await open(sheets);
    const [first, second] = await session.act(() => window.__ostrane.getState().docs.map((d) => d.id));
    await session.act((id) => window.__ostrane.actions.closeDoc(id), second);
    await until(async () => (await drawn()).length > 0, 'the other tab drawn');
    assert.equal((await doc()).id, first);
    assert.deepEqual(await toasts(), []);
  });
});

describe('a large sheet zoomed in', () => {
  /** The close-up over the page: its rectangle in bitmap pixels, and every 5th pixel of it as base64 RGB. */
  const closeUp = () => session.page.$eval('[data-pane=main] .page-box canvas.page-close-up', (c) => {
    if (c.style.display === 'none') return null;
    const box = c.parentElement.getBoundingClientRect();
    const perPixel = box.width / 10368;
    const rect = { x: Math.round(parseFloat(c.style.left) / perPixel), y: Math.round(parseFloat(c.style.top) / perPixel), w: c.width, h: c.height };
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let rgb = '';
    for (let y = 0; y < c.height; y += 5) for (let x = 0; x < c.width; x += 5) {
      const i = (y * c.width + x) * 4;
      rgb += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    }
    return { rect, css: parseFloat(c.style.width), sample: btoa(rgb) };
  });
  const pane = () => session.page.locator('[data-pane=main]').evaluate((el) => ({ left: el.scrollLeft, top: el.scrollTop, w: el.clientWidth, h: el.clientHeight }));
  /** Whether the close-up holds what the pane shows of the 10368 x 6912 page, whose box stands 24 px in. */
  const covers = (r, p) => {
    const [left, top] = [Math.max(0, p.left - 24), Math.max(0, p.top - 24)];
    const [right, bottom] = [Math.min(10368, p.left - 24 + p.w), Math.min(6912, p.top - 24 + p.h)];
    return r.x <= left && r.y <= top && r.x + r.w >= right && r.y + r.h >= bottom;
  };

  test('at 400 % the part in view is drawn at full sharpness, as poppler draws it, over a whole picture of bounded size', async () => {
    const file = path.join(session.dir, 'linework.pdf');
    await open(file);
    await session.act(() => window.__ostrane.setState((s) => ({ docs: s.docs.map((x) => ({ ...x, zoom: 4, fit: null })) })));
    // Scroll to the red box near the sheet's bottom right: (2440, 85) pt from the bottom left is 9760, 6572 px at 400 %.
    await session.page.locator('[data-pane=main]').evaluate((el) => el.scrollTo(9760 + 24 - el.clientWidth / 2, 6572 + 24 - el.clientHeight / 2));
    const shown = await until(async () => {
      const c = await closeUp();
      const p = await pane();
      return c && covers(c.rect, p) && c;
    }, 'a close-up covering the view', 20_000);
    assert.equal(shown.css, shown.rect.w, 'one bitmap pixel a CSS pixel: as sharp as the screen');
    const whole = await session.page.$eval('[data-pane=main] .page-box canvas.page-canvas', (c) => c.width * c.height * 4);
    assert.ok(whole <= 33_554_432 / 4, `whole picture ${whole} bytes`);

    const theirs = popplerPart(file, 288, shown.rect);
    const ours = Buffer.from(shown.sample, 'base64');
    let difference = 0;
    let n = 0;
    let red = 0;
    for (let y = 0; y < shown.rect.h; y += 5) for (let x = 0; x < shown.rect.w; x += 5, n++) {
      const i = (y * shown.rect.w + x) * 3;
      for (let c = 0; c < 3; c++) difference += Math.abs(ours[n * 3 + c] - theirs[i + c]);
      if (ours[n * 3] > 200 && ours[n * 3 + 1] < 60) red += 1;
    }
    assert.ok(difference / (n * 3) < 8, `mean difference from poppler ${difference / (n * 3)}`);
    assert.ok(red > 100, `the red box shows (${red} samples)`);

    // Scrolled elsewhere, a new close-up comes for the new view.
    await session.page.locator('[data-pane=main]').evaluate((el) => el.scrollTo(1000, 500));
    await until(async () => {
      const c = await closeUp();
      return c && covers(c.rect, await pane()) && c.rect.x < 2000;
    }, 'a close-up of the new view', 20_000);
  });
});

describe('opening from the recent list', () => {
  test('a recent file that is gone says so and leaves the list', async () => {
    const gone = path.join(session.dir, 'gone.pdf');
    await open(gone);
    await session.act(() => window.__ostrane.actions.closeDoc(window.__ostrane.getState().active, true));
    rmSync(gone);
    await session.act(() => window.__ostrane.setState({ toasts: [] }));
    await session.page.getByRole('button', { name: /gone\.pdf/ }).click();
    await until(async () => (await toasts()).length === 1, 'a toast');
    assert.deepEqual(await toasts(), [['error', 'Could not open', "gone.pdf isn't there any more."]]);
    assert.ok(!(await session.act(() => window.__ostrane.getState().recent)).includes(gone));
  });
});

describe('a protected recent file', () => {
  test('asks for its password, again after a wrong one, and opens with the right one', async () => {
    const locked = path.join(session.dir, 'locked.pdf');
    await session.act((p) => window.__ostrane.setState({ recent: [p] }), locked);
    await session.page.getByRole('button', { name: /locked\.pdf/ }).click();
    const question = session.page.getByRole('dialog', { name: 'This PDF is protected' });
    await question.waitFor();
    await question.locator('input[type=password]').fill('wrong');
    await question.locator('input[type=password]').press('Enter');
    await until(async () => (await session.act(() => window.__ostrane.getState().password?.retry)) === true, 'asked again');
    await question.locator('input[type=password]').fill('letmein');
    await question.locator('input[type=password]').press('Enter');
    await until(async () => (await doc())?.pages.length === 1, 'opened');
    assert.equal(await question.count(), 0);
  });
});

describe('reading aloud', () => {
  test('without a voice in the web view it reads through the system voice, and Stop ends it', async () => {
    await open(sheets);
    await session.page.getByRole('button', { name: 'View' }).click();
    await session.page.getByRole('menuitem', { name: 'Read aloud from this page' }).click();
    await until(async () => (await session.act(() => window.__ostrane.getState().reading)) !== null, 'reading', 5000);
    // The pages are short, so the voice may already be past the first one.
    const { reading, active, pages } = await session.act(() => {
      const s = window.__ostrane.getState();
      return { reading: s.reading, active: s.active, pages: s.docs.find((d) => d.id === s.active).pages.length };
    });
    assert.equal(reading.doc, active);
    assert.ok(reading.page >= 0 && reading.page < pages, `page ${reading.page} of ${pages}`);
    assert.deepEqual(await toasts(), []);
    // The bar is redrawn as the voice moves from page to page, so the click is
    // sent to the button itself rather than waiting for it to stand still.
    await session.page.getByRole('button', { name: 'Stop reading' }).dispatchEvent('click');
    await until(async () => (await session.act(() => window.__ostrane.getState().reading)) === null, 'stopped', 5000);
  });
});
