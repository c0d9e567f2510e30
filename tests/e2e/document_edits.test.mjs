// Document edits through the test host and the real engine: a stamp placed on
// a sheet, the landscape sheets turned upright, compression chosen, one step
// undone and redone, then the set saved. The saved file holds the stamp at
// its place, the turned sheets and the linearized layout, as qpdf and pdfinfo
// read it; repeated choices are refused with their reason.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

import path from 'node:path';
import { annotsByPage, near, openLoaded, testHostForFile } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');

const host = testHostForFile('velmo-docedit-');
const { call, refusal } = host;

test('A stamp, upright sheets and compression reach the saved file; repeats are refused', async () => {
  const file = path.join(host.dir, 'set.pdf');
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing-set', file, '3']);
  const opened = await openLoaded(host.base, file);
  const doc = opened.id;
  const uids = opened.pages.map((p) => p.uid);
  // Three A1 sheets lying landscape.
  const landscape = opened.pages.filter((p) => p.w > p.h).length;
  assert.equal(landscape, 3);
  const first = opened.pages[0];

  const stamp = { kind: 'text', x: 72, y: 100, text: 'APPROVED', size: 24, color: [200, 0, 0] };
  const stamped = await call('edit_pages', { doc, edit: { kind: 'addStamp', uid: uids[0], spec: stamp } });
  assert.equal(stamped.meta.undoLabel, 'Add date');

  const upright = await call('edit_pages', { doc, edit: { kind: 'upright' } });
  assert.equal(upright.meta.undoLabel, 'Turn 3 landscape pages upright');
  assert.ok(upright.pages.every((p) => p.w <= p.h), 'every sheet upright');
  assert.equal(await refusal('edit_pages', { doc, edit: { kind: 'upright' } }),
    'There are no landscape pages: every page is already upright.');

  const compress = { kind: 'setOptimize', optimize: { linearize: true } };
  assert.equal((await call('edit_pages', { doc, edit: compress })).meta.undoLabel, 'Compress when saving');
  assert.equal(await refusal('edit_pages', { doc, edit: compress }),
    'This file is already compressed when it is saved.');
  assert.equal(await refusal('edit_pages', { doc, edit: { kind: 'setSecurity', plan: { kind: 'keep' } } }),
    'That is already how this file will be saved.');

  const [undone] = await call('history_travel', { doc, by: -1 });
  assert.equal(undone.meta.redoLabel, 'Compress when saving');
  const [redone] = await call('history_travel', { doc, by: 1 });
  assert.equal(redone.meta.undoLabel, 'Compress when saving');
  assert.deepEqual(redone.meta.history.slice(-3),
    ['Add date', 'Turn 3 landscape pages upright', 'Compress when saving']);

  const saved = await call('save_doc', { doc, dest: null, copy: false });
  assert.equal(saved.written, true);
  await call('close_pdf', { doc });

  execFileSync('qpdf', ['--check-linearization', file]);
  const stamps = annotsByPage(file)[0].filter((a) => a.subtype === '/Stamp');
  assert.equal(stamps.length, 1, 'one stamp on the first sheet');
  assert.match(stamps[0].nm, /^(u:)?zk-\d+-\d+$/);
  // Placed before the turn, on the sheet as it lay: display y runs down from
  // its top edge, so the text's box starts at x 72 and its top is near
  // h − 100 in the sheet's own space, which the turn leaves as it was.
  const [x0, , , y1] = stamps[0].rect;
  near(x0, 72, 2, 'stamp left');
  near(y1, first.h - 100, 30, 'stamp top');
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', '3', file], { encoding: 'utf8' });
  const turns = [...info.matchAll(/Page\s+\d+ rot:\s+(\d+)/g)].map((m) => Number(m[1]));
  assert.deepEqual(turns, [90, 90, 90]);
});
