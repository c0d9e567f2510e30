// Comparing revisions in Chromium against the real back end of `velmo-test`:
// a generated A1 plan against its revision with one wall moved (overlay
// picture, changed regions, revision clouds in one undo step), two A4 reports
// compared word by word, and the real window started with --compare on a
// virtual display, whose screenshot is left next to the build.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn, spawnSync } from 'node:child_process';
import { existsSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { openDrawingInPage, probeSource, reported, startPageSession, startXvfb, stopChild, writePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const makeFixture = path.join(buildDir, 'make_fixture');

/** An A4 report: one page per entry of `pages`, each a list of lines in Helvetica. */
function writeReport(file, pages) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', null, '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const kids = [];
  for (const lines of pages) {
    const text = lines.map((l) => `(${l}) Tj T*`).join(' ');
    const content = `BT /F1 12 Tf 14 TL 72 760 Td ${text} ET`;
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length + 2} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${kids.length} >>`;
  writePdf(file, objects, '1.4');
}

function make(kind, file) {
  const made = spawnSync(makeFixture, [kind, file], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
}

describe('comparing revisions', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, dir, page, act, toastTitles, clearToasts;
  const fx = (name) => path.join(dir, name);

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-compare-',
      prepare: (folder) => {
        dir = folder;
        make('drawing', fx('plan-B.pdf'));
        make('drawing-revised', fx('plan-C.pdf'));
        writeReport(fx('report-1.pdf'), [['The pump room holds two pumps.', 'Each pump is tested monthly.'], ['Access is from the north stair.']]);
        writeReport(fx('report-2.pdf'), [['The pump room holds three pumps.', 'Each pump is tested weekly.'], ['Access is from the north stair.', 'Keys are at reception.']]);
      },
    });
    ({ page, act, toastTitles, clearToasts } = session);
  });

  after(() => session?.close());

  const compareState = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { mode: s.mode, page: d.page, markups: d.markups.length, meta: d.meta, compare: d.compare };
    });

  async function startComparing(current, previous) {
    await act(() => {
      const { actions, getState } = window.__velmo;
      for (const d of getState().docs) actions.closeDoc(d.id, true);
    });
    await openDrawingInPage(page, current);
    await clearToasts();
    await act((p) => window.__velmo.compare.compareWith(p), previous);
  }

  it('a plan against its revision with one wall moved: overlay, a region where it stood and one where it stands, clouds in one undo step', async () => {
    await startComparing(fx('plan-C.pdf'), fx('plan-B.pdf'));
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      const c = s.docs.find((x) => x.id === s.active).compare;
      return c && c.changes && !c.finding;
    });
    const { mode, compare } = await compareState();
    assert.equal(mode, 'compare');
    assert.equal(compare.kind, 'drawing');
    assert.equal(compare.show, 'overlay');
    assert.equal(compare.doc.name, 'plan-B.pdf');
    assert.equal(compare.rasterOnly, false);
    // The wall moved by 60 points: one region where it stood, one where it
    // stands now, each a narrow upright box round the wall.
    assert.equal(compare.changes.length, 2, JSON.stringify(compare.changes));
    const [was, now] = compare.changes;
    assert.ok(Math.abs(now[0] - was[0] - 60) < 0.01, JSON.stringify(compare.changes));
    assert.deepEqual([now[1], now[3]], [was[1], was[3]]);
    for (const [, , w, h] of compare.changes) assert.ok(w > 8 && w < 30 && h > 5 * w, JSON.stringify(compare.changes));
    await page.getByRole('status').filter({ hasText: '2 changes found' }).waitFor();
    await page.getByRole('button', { name: /^Change 2/ }).waitFor();

    // The overlay picture is on the sheet: blue where the wall stood, orange
    // where it stands now.
    await page.waitForFunction(() => (document.querySelector('canvas[data-kind="main"]')?.dataset.picture ?? '').includes(':overlay:'));
    // At the fitted zoom the wall's thin lines are faint; the overlay of the
    // same regions at 4 pixels a point shows them in full.
    const colours = (rect) =>
      act(async ([rx, ry, rw, rh]) => {
        const s = window.__velmo.getState();
        const d = s.docs.find((q) => q.id === s.active);
        const k = 4;
        const region = { scale: k, x: Math.floor(rx * k), y: Math.floor(ry * k), w: Math.ceil(rw * k), h: Math.ceil(rh * k) };
        const picture = await window.__velmo.engine.renderOverlay(d.id, d.page, d.compare.prevDoc, d.compare.page, region);
        let orange = 0, blue = 0;
        for (let i = 0; i < picture.data.length; i += 4) {
          const [r, g, b] = picture.data.subarray(i, i + 3);
          // Lines lighter than black give lighter tints of the two colours.
          if (r > b + 40 && r > g) orange++;
          if (b > r + 40 && b > g) blue++;
        }
        return { orange, blue };
      }, rect);
    const old = await colours(was);
    const fresh = await colours(now);
    // The grid line the wall covered shows again where it stood, a little orange.
    assert.ok(old.blue > 1000 && old.blue > 2 * old.orange, `where the wall stood: ${JSON.stringify(old)}`);
    assert.ok(fresh.orange > 1000 && fresh.orange > 2 * fresh.blue, `where the wall stands: ${JSON.stringify(fresh)}`);

    // Clouding the changes adds markups in one step that one undo takes back.
    const before = (await compareState()).markups;
    await page.getByRole('button', { name: 'Cloud all changes' }).click();
    await page.waitForFunction((n) => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).markups.length === n + 2;
    }, before);
    assert.ok((await toastTitles()).includes('2 changes clouded'));
    const clouded = await act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return d.markups.map((m) => [m.kind, m.subject]);
    });
    assert.deepEqual(clouded.slice(-2), [['cloud', 'Revision change'], ['cloud', 'Revision change']]);
    await act(() => window.__velmo.actions.undo());
    await page.waitForFunction((n) => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).markups.length === n;
    }, before);

    await page.getByRole('button', { name: 'Stop comparing' }).click();
    const stopped = await compareState();
    assert.deepEqual([stopped.mode, stopped.compare], ['select', null]);
  });

  it('a plan against itself finds no changes', async () => {
    await startComparing(fx('plan-B.pdf'), fx('plan-B.pdf'));
    await page.getByText('No differences found on this sheet.').waitFor();
    assert.deepEqual((await compareState()).compare.changes, []);
  });

  it('two A4 reports start in text mode; "Next change" steps through the changes and wraps', async () => {
    await startComparing(fx('report-2.pdf'), fx('report-1.pdf'));
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      const c = s.docs.find((x) => x.id === s.active).compare;
      return c?.text?.result;
    });
    const { compare } = await compareState();
    assert.equal(compare.kind, 'text');
    assert.equal(compare.show, 'current');
    const changes = compare.text.result.changes;
    assert.deepEqual(
      changes.map((c) => [c.kind, c.a?.text ?? null, c.b?.text ?? null]),
      [
        ['replace', 'two', 'three'],
        ['replace', 'monthly.', 'weekly.'],
        ['insert', null, 'Keys are at reception.'],
      ],
    );
    assert.equal(changes[2].anchor.text, 'stair.');
    assert.equal(changes[2].b.page, 1);
    await page.getByRole('status').filter({ hasText: '3 changes in the text' }).waitFor();
    const next = page.getByRole('button', { name: 'Next change' });
    const shown = async () => {
      const s = await compareState();
      return [s.compare.text.at, s.page, s.compare.show];
    };
    await next.click();
    assert.deepEqual(await shown(), [0, 0, 'current']);
    await next.click();
    await next.click();
    assert.deepEqual(await shown(), [2, 1, 'current']);
    await next.click();
    assert.deepEqual(await shown(), [0, 0, 'current']);
    // The added words are marked on their sheet.
    await next.click();
    await next.click();
    await page.locator('.compare-word[data-change="2"]').first().waitFor();
  });

  it('the real window started with --compare opens the newer revision and shows the overlay', async () => {
    const children = [];
    try {
      // The older file must be older on disk too: the order follows the files' times.
      const older = fx('plan-B.pdf');
      const newer = fx('plan-C.pdf');
      utimesSync(older, new Date('2026-01-01T10:00:00Z'), new Date('2026-01-01T10:00:00Z'));
      utimesSync(newer, new Date('2026-02-01T10:00:00Z'), new Date('2026-02-01T10:00:00Z'));
      const display = await startXvfb(children);
      const probe = fx('compare-probe.js');
      writeFileSync(probe, probeSource('compare'));
      const log = fx('perf-compare.log');
      const app = spawn(velmoTest, ['--compare', newer, older], {
        env: {
          ...process.env, DISPLAY: display, GDK_SCALE: '1', XDG_CONFIG_HOME: fx('window-config'),
          VELMO_TEST_PROBE: probe, VELMO_PERF_LOG: log,
        },
        stdio: ['ignore', 'ignore', 'inherit'],
      });
      children.push(app);
      const x = (cmd, args) => promisify(execFile)(cmd, args, { env: { ...process.env, DISPLAY: display }, timeout: 30_000 });
      const { stdout } = await x('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(app.pid)]);
      const shown = await reported(log, 'probe-compared');
      assert.deepEqual([shown.mode, shown.name, shown.against, shown.kind, shown.show], ['compare', 'plan-C.pdf', 'plan-B.pdf', 'drawing', 'overlay']);
      assert.equal(shown.changes.length, 2);
      await new Promise((resolve) => setTimeout(resolve, 1000)); // let the sheet settle for the picture
      const shot = path.join(buildDir, 'compare-window-overlay.png');
      await x('import', ['-window', stdout.trim().split('\n')[0], shot]);
      assert.ok(statSync(shot).size > 10_000, `a screenshot of the comparison at ${shot}`);
    } finally {
      for (const child of children.reverse()) await stopChild(child);
    }
  });
});
