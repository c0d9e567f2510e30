// Markups drawn with the pointer in Chromium against the real back end of
// `velmo-test`, saved with Ctrl+S, the tab closed and the file opened again:
// every markup comes back with its kind, geometry, words and measurement, the
// saved file passes qpdf and keeps the old bytes in front, and poppler draws
// each markup inside its own box. A second Ctrl+S writes nothing. Last, the
// real window on a virtual display opens the saved file and shows the same
// markups; its screenshot is left next to the build.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { openDrawingInPage, probeSource, reported, sheetPointer, startPageSession, startXvfb, stopChild as stop } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const makeFixture = path.join(buildDir, 'make_fixture');

const DPI = 36;
const NEAR = 0.02; // points: what the file's number writing may round away

/** Gray pixels of page 1 (its crop box) at DPI. */
function grayPixels(file) {
  const out = execFileSync('pdftoppm', ['-cropbox', '-r', String(DPI), '-gray', '-f', '1', '-l', '1', file], { maxBuffer: 1 << 28 });
  const [, w, h] = out.subarray(0, 64).toString('latin1').split(/\s+/).map(Number);
  return { w, h, px: out.subarray(out.length - w * h) };
}

/** Numbers equal within NEAR, everything else equal; the first difference's path, or null. */
function difference(a, b, at = '') {
  if (typeof a === 'number' && typeof b === 'number') return Math.abs(a - b) <= NEAR ? null : `${at}: ${a} ≠ ${b}`;
  if (Array.isArray(a) && Array.isArray(b)) {
    if (a.length !== b.length) return `${at}: ${a.length} items ≠ ${b.length}`;
    for (let i = 0; i < a.length; i++) {
      const d = difference(a[i], b[i], `${at}[${i}]`);
      if (d) return d;
    }
    return null;
  }
  if (a && b && typeof a === 'object' && typeof b === 'object') {
    const keys = [...new Set([...Object.keys(a), ...Object.keys(b)])];
    for (const k of keys) {
      const d = difference(a[k], b[k], `${at}.${k}`);
      if (d) return d;
    }
    return null;
  }
  return Object.is(a, b) ? null : `${at}: ${JSON.stringify(a)} ≠ ${JSON.stringify(b)}`;
}

/** What must survive the file: everything the reviewer drew and sees. */
const kept = (m) => ({
  kind: m.kind,
  page: m.page,
  geom: m.geom,
  style: m.style,
  text: m.text,
  subject: m.subject,
  comment: m.comment,
  measure: m.measure && {
    text: m.measure.text,
    perimeterText: m.measure.perimeterText ?? null,
    unit: m.measure.unit,
    value: m.measure.value,
  },
  bbox: m.bbox,
});

// The sheets: the generated A1 plan as made; turned a quarter on its page; and
// shown through a crop box off the PDF's origin, turned three quarters.
const SHEETS = [
  { name: 'A1', quarter: 0, crop: null },
  { name: 'A1 turned 90', quarter: 1, crop: null },
  { name: 'A1 cropped off the origin, turned 270', quarter: 3, crop: [120, 80, 2264, 1604] },
];

/** The fixture's A1 sheet with the page's rotation and crop box of `sheet`, written to `file`. */
function writeSheet(sheet, dir, file) {
  const flat = path.join(dir, 'flat.pdf');
  const made = spawnSync(makeFixture, ['drawing', flat], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const qdf = path.join(dir, 'flat-qdf.pdf');
  execFileSync('qpdf', ['--qdf', '--object-streams=disable', flat, qdf]);
  // The fixture states its rotation; the sheet's own replaces it.
  const text = readFileSync(qdf, 'latin1').replace(/\/Rotate\s+\d+/g, '');
  const media = /\/MediaBox \[\s*0\s+0\s+2384\s+1684\s*\]/;
  assert.match(text, media);
  const extra = `${sheet.crop ? ` /CropBox [${sheet.crop.join(' ')}]` : ''} /Rotate ${sheet.quarter * 90}`;
  writeFileSync(qdf, text.replace(media, (box) => box + extra), 'latin1');
  const fixed = execFileSync('fix-qdf', [qdf], { maxBuffer: 1 << 28 });
  writeFileSync(path.join(dir, 'fixed.pdf'), fixed);
  execFileSync('qpdf', [path.join(dir, 'fixed.pdf'), file]);
}

/**
 * Where poppler draws a markup of view box [x, y, w, h] on a page turned `quarter` times.
 * A note is a Text annotation, which PDF readers keep upright on a turned page
 * (as if NoRotate were set): the icon hangs from the corner that is the
 * annotation rectangle's upper left in the PDF's own space. The file places
 * the rectangle where PDFium and MuPDF draw it, which is the view box.
 */
function popplerBox(kind, [x, y, w, h], quarter) {
  if (kind !== 'note') return [x, y, w, h];
  switch (quarter) {
    case 1: return [x + w, y, h, w];
    case 2: return [x + w, y + h, w, h];
    case 3: return [x, y + h, h, w];
    default: return [x, y, w, h];
  }
}

for (const sheet of SHEETS) {
  describe(`drawn, saved and reopened markups on ${sheet.name}`, { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
    let session, dir, page, act, toastTitles, clearToasts, file, original, drawnBefore, saved, pageSize;

    before(async () => {
      session = await startPageSession({
        prefix: 'velmo-roundtrip-',
        prepare: (folder) => {
          dir = folder;
          file = path.join(dir, 'Plan A-101.pdf');
          writeSheet(sheet, dir, file);
          original = readFileSync(file);
          writeFileSync(path.join(dir, 'original.pdf'), original);
        },
      });
      ({ page, act, toastTitles, clearToasts } = session);
    });

    after(() => session?.close());
    const doc = () =>
      act(() => {
        const s = window.__velmo.getState();
        const d = s.docs.find((x) => x.id === s.active);
        return d && { id: d.id, name: d.name, view: d.view, markups: d.markups, meta: d.meta, pages: d.pages };
      });
    const setTool = (tool) => act((t) => window.__velmo.markup.setTool(t), tool);
    const waitCount = (n) =>
      page.waitForFunction((n) => {
        const s = window.__velmo.getState();
        return s.docs.find((x) => x.id === s.active)?.markups.length === n;
      }, n);

    const openFile = () => openDrawingInPage(page, file);
    const { screen, clickAt } = sheetPointer(() => page);
    async function drag(a, b, steps = 6) {
      const [x0, y0] = await screen(a);
      const [x1, y1] = await screen(b);
      await page.mouse.move(x0, y0);
      await page.mouse.down();
      await page.mouse.move(x1, y1, { steps });
      await page.mouse.up();
    }
    async function typeWords(words) {
      const editor = page.getByLabel('Markup text');
      await editor.waitFor();
      await editor.fill(words);
      await page.keyboard.press('Control+Enter');
      await editor.waitFor({ state: 'detached' });
    }

    /** One markup drawn with its tool's gesture; Alt keeps points where pressed (no snapping). */
    async function draw(tool, gesture) {
      const before = (await doc()).markups.length;
      await setTool(tool);
      await page.keyboard.down('Alt');
      try {
        await gesture();
      } finally {
        await page.keyboard.up('Alt');
      }
      await waitCount(before + 1);
    }
    const clicks = async (...pts) => {
      for (const p of pts) await clickAt(p);
      await page.keyboard.press('Enter');
    };

    it('draws every kind with real gestures and saves them with Ctrl+S', async () => {
      await openFile();
      const { pages } = await doc();
      // The sheet as shown: its crop box, turned.
      const [cw, ch] = sheet.crop ? [sheet.crop[2] - sheet.crop[0], sheet.crop[3] - sheet.crop[1]] : [2384, 1684];
      const [w, h] = sheet.quarter % 2 ? [ch, cw] : [cw, ch];
      assert.ok(Math.abs(pages[0].w - w) < 1 && Math.abs(pages[0].h - h) < 1, JSON.stringify(pages[0]));
      // A grid of cells, one markup each, far enough apart that their ink does not meet.
      const cols = 4;
      const rows = 4;
      const cell = (i) => {
        const [gw, gh] = [w / cols, h / rows];
        const x = (i % cols) * gw;
        const y = Math.floor(i / cols) * gh;
        return (fx, fy) => [x + gw * (0.15 + 0.7 * fx), y + gh * (0.15 + 0.7 * fy)];
      };
      const at = Array.from({ length: cols * rows }, (_, i) => cell(i));

      await draw('cloud', () => drag(at[0](0, 0), at[0](1, 1)));
      await draw('rect', () => drag(at[1](0, 0), at[1](1, 1)));
      await draw('ellipse', () => drag(at[2](0, 0), at[2](1, 1)));
      await draw('arrow', () => drag(at[3](0, 0), at[3](1, 1)));
      await draw('line', () => drag(at[4](0, 1), at[4](1, 0)));
      await draw('length', () => drag(at[5](0, 0.5), at[5](1, 0.5)));
      await draw('polyline', () => clicks(at[6](0, 1), at[6](0.5, 0), at[6](1, 1)));
      await draw('polygon', () => clicks(at[7](0, 0), at[7](1, 0), at[7](0.5, 1)));
      await draw('area', () => clicks(at[8](0, 0), at[8](1, 0), at[8](1, 1), at[8](0, 1)));
      await draw('path', () => clicks(at[9](0, 0), at[9](0.5, 1), at[9](1, 0)));
      await draw('count', () => clicks(at[10](0, 0), at[10](0.5, 0.5), at[10](1, 1)));
      await draw('angle', async () => {
        for (const p of [at[11](0, 0), at[11](0.3, 1), at[11](1, 1)]) await clickAt(p);
      });
      await draw('pen', () => drag(at[12](0, 0), at[12](1, 1), 12));
      await draw('text', async () => {
        await clickAt(at[13](0, 0));
        await page.keyboard.up('Alt');
        await typeWords('Check the footing');
      });
      await draw('callout', async () => {
        await drag(at[14](0, 1), at[14](0.6, 0.2));
        await page.keyboard.up('Alt');
        await typeWords('See detail 4');
      });
      await draw('note', () => clickAt(at[15](0.5, 0.5)));
      await setTool('select');

      const d = await doc();
      drawnBefore = d.markups;
      pageSize = [w, h];
      assert.deepEqual(
        drawnBefore.map((m) => m.kind),
        ['cloud', 'rect', 'ellipse', 'arrow', 'line', 'length', 'polyline', 'polygon', 'area', 'path', 'count', 'angle',
          'pen', 'text', 'callout', 'note'],
      );
      for (const kind of ['length', 'area', 'path', 'count', 'angle'])
        assert.ok(drawnBefore.find((m) => m.kind === kind).measure?.text, `${kind} shows its measurement`);
      assert.equal(drawnBefore.find((m) => m.kind === 'text').text, 'Check the footing');
      assert.equal(drawnBefore.find((m) => m.kind === 'callout').text, 'See detail 4');
      assert.equal(d.meta.dirty, true);

      await clearToasts();
      await page.locator('body').click({ position: { x: 5, y: 5 } }).catch(() => {});
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => {
        const s = window.__velmo.getState();
        return s.toasts.some((t) => t.title === 'Saved' || t.title === 'Could not save');
      });
      assert.deepEqual(await toastTitles(), ['Saved']);
      assert.equal((await doc()).meta.dirty, false);
      saved = readFileSync(file);
      execFileSync('qpdf', ['--check', file], { encoding: 'utf8' });
      assert.ok(saved.length > original.length, 'the file grew');
      assert.ok(saved.subarray(0, original.length).equals(original), 'the old bytes are a prefix of the saved file');
    });

    it('after closing the tab and opening the file again every markup is as it was drawn', async () => {
      const { name } = await doc();
      await page.getByLabel(`Close ${name}`).click();
      await page.waitForFunction(() => window.__velmo.getState().docs.length === 0);
      await openFile();
      const back = (await doc()).markups;
      assert.equal(back.length, drawnBefore.length);
      assert.equal((await doc()).meta.dirty, false);
      const byNm = new Map(back.map((m) => [m.nm, m]));
      const faults = [];
      for (const m of drawnBefore) {
        const again = byNm.get(m.nm);
        if (!again) {
          faults.push(`${m.kind} ${m.nm}: missing`);
          continue;
        }
        const d = difference(kept(m), kept(again));
        if (d) faults.push(`${m.kind}${d}`);
      }
      assert.deepEqual(faults, []);
    });

    it('poppler draws each markup inside its own box and nowhere else', () => {
      const [a, b] = [grayPixels(path.join(dir, 'original.pdf')), grayPixels(file)];
      assert.equal(a.w, b.w);
      // View points (top left of the crop box as shown, y down) are pdftoppm's pixels at DPI / 72.
      const s = DPI / 72;
      assert.deepEqual([b.w, b.h], pageSize.map((v) => Math.round(v * s)), 'pdftoppm draws the crop box as shown');
      const boxes = drawnBefore.map((m) => {
        const [x, y, bw, bh] = popplerBox(m.kind, m.bbox, sheet.quarter);
        return { kind: m.kind, x0: Math.floor(x * s) - 2, y0: Math.floor(y * s) - 2, x1: Math.ceil((x + bw) * s) + 2, y1: Math.ceil((y + bh) * s) + 2, ink: 0 };
      });
      let stray = 0;
      for (let row = 0; row < b.h; row++)
        for (let col = 0; col < b.w; col++) {
          if (Math.abs(a.px[row * a.w + col] - b.px[row * b.w + col]) < 40) continue;
          const hit = boxes.filter((k) => col >= k.x0 && col < k.x1 && row >= k.y0 && row < k.y1);
          for (const k of hit) k.ink++;
          if (!hit.length) stray++;
        }
      assert.deepEqual(boxes.filter((k) => k.ink < 5).map((k) => `${k.kind}: ${k.ink} pixels`), [], 'every markup is drawn in its box');
      assert.ok(stray < 10, `${stray} changed pixels outside every markup's box`);
    });

    it('the real window opens the saved file with the same markups', async () => {
      const children = [];
      try {
        const display = await startXvfb(children);
        const probe = path.join(dir, 'probe-check.js');
        writeFileSync(probe, probeSource('save', { '@MODE@': 'check' }));
        const log = path.join(dir, 'perf-check.log');
        const app = spawn(velmoTest, [file], {
          env: {
            ...process.env, DISPLAY: display, GDK_SCALE: '1', XDG_CONFIG_HOME: path.join(dir, 'window-config'),
            VELMO_TEST_PROBE: probe, VELMO_PERF_LOG: log,
          },
          stdio: ['ignore', 'ignore', 'inherit'],
        });
        children.push(app);
        const x = (cmd, args) => promisify(execFile)(cmd, args, { env: { ...process.env, DISPLAY: display }, timeout: 30_000 });
        const { stdout } = await x('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(app.pid)]);
        const reopened = await reported(log, 'probe-reopened');
        assert.equal(reopened.dirty, false);
        const faults = [];
        const shown = new Map(reopened.markups.map((m) => [m.nm, m]));
        for (const m of drawnBefore) {
          const seen = shown.get(m.nm);
          const d = seen ? difference({ kind: m.kind, geom: m.geom }, { kind: seen.kind, geom: seen.geom }) : ': missing';
          if (d) faults.push(`${m.kind}${d}`);
        }
        assert.deepEqual(faults, []);
        assert.equal(reopened.markups.length, drawnBefore.length);
        await new Promise((resolve) => setTimeout(resolve, 1000)); // let the sheet settle for the picture
        const slug = sheet.name.replace(/[^A-Za-z0-9]+/g, '-').toLowerCase();
        const shot = path.join(buildDir, `roundtrip-window-${slug}.png`);
        await x('import', ['-window', stdout.trim().split('\n')[0], shot]);
        assert.ok(statSync(shot).size > 10_000, `a screenshot of the reopened window at ${shot}`);
      } finally {
        for (const child of children.reverse()) await stop(child);
      }
    });

    it('a second Ctrl+S writes nothing', async () => {
      await clearToasts();
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => window.__velmo.getState().toasts.length > 0);
      assert.deepEqual(await toastTitles(), ['Already saved']);
      assert.ok(readFileSync(file).equals(saved), 'the file is as the first save left it');
    });
  });
}
