// Page edits through the test host and the real engine: a three-sheet set is
// rotated and reordered, the reorder undone, the set saved and opened again.
// The saved file passes qpdf's check, keeps the turned sheet, and the markups
// are back on their sheets where they were drawn. Refused edits say why and
// change nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

import path from 'node:path';
import { annotsByPage, near, openLoaded, testHostForFile } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');

const host = testHostForFile('velmo-edit-');
const { call, refusal } = host;

const addRect = async (doc, page, r) =>
  (await call('markup_cmd', { doc, cmd: { kind: 'add', drafts: [{ kind: 'rect', page, geom: { t: 'rect', r } }] } }))
    .changed[0];

/** Page rotations and sizes as pdfinfo reports them. */
function pageInfo(file) {
  const text = execFileSync('pdfinfo', ['-f', '1', '-l', '99', file], { encoding: 'utf8' });
  const pages = [];
  for (const m of text.matchAll(/Page\s+(\d+) rot:\s+(\d+)/g)) pages[Number(m[1]) - 1] = Number(m[2]);
  return pages;
}

test('Rotate, reorder and undo, then save: the file reopens with its sheets turned and the markups on them', async () => {
  const file = path.join(host.dir, 'set.pdf');
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing-set', file, '3']);
  const opened = await openLoaded(host.base, file);
  const doc = opened.id;
  const uids = opened.pages.map((p) => p.uid);
  assert.equal(uids.length, 3);
  const [w, h] = [opened.pages[1].w, opened.pages[1].h];
  assert.ok(w > h, 'an A1 landscape sheet');

  const onSecond = await addRect(doc, 1, [300, 200, 400, 100]);
  const onThird = await addRect(doc, 2, [100, 100, 50, 50]);

  const rotated = await call('edit_pages', { doc, edit: { kind: 'rotate', uids: [uids[1]], quarterTurns: 1 } });
  assert.deepEqual(Object.keys(rotated), ['meta', 'changed', 'removed', 'scales', 'created', 'pages', 'viewports']);
  assert.equal(rotated.meta.undoLabel, 'Rotate page');
  assert.equal(rotated.meta.dirty, true);
  near(rotated.pages[1].w, h, 0.01, 'turned width');
  near(rotated.pages[1].h, w, 0.01, 'turned height');
  assert.equal(rotated.changed.length, 1);
  // A quarter turn clockwise shows the sheet's point (x, y) at (h − y, x).
  assert.deepEqual(rotated.changed[0].geom.r.map((v) => Math.round(v * 100) / 100),
    [Math.round((h - 300) * 100) / 100, 300, 100, 400]);

  const moved = await call('edit_pages', { doc, edit: { kind: 'reorder', order: [uids[2], uids[0], uids[1]] } });
  assert.deepEqual(moved.pages.map((p) => p.uid), [uids[2], uids[0], uids[1]]);
  assert.deepEqual(moved.changed.map((m) => [m.id, m.page]).sort(), [[onSecond.id, 2], [onThird.id, 0]].sort());
  assert.deepEqual(moved.meta.history, ['Add Rectangle', 'Add Rectangle', 'Rotate page', 'Move pages']);

  const [undone] = await call('history_travel', { doc, by: -1 });
  assert.deepEqual(undone.pages.map((p) => p.uid), uids);
  assert.equal(undone.meta.redoLabel, 'Move pages');
  assert.equal(undone.meta.undoLabel, 'Rotate page');

  const before = readFileSync(file);
  const saved = await call('save_doc', { doc, dest: null, copy: false });
  assert.equal(saved.written, true);
  assert.equal(saved.meta.dirty, false);
  const after = readFileSync(file);
  assert.notDeepEqual(after.subarray(0, before.length), before, 'a page edit makes the save write the whole file');
  execFileSync('qpdf', ['--check', file]);
  assert.deepEqual(pageInfo(file), [0, 90, 0]);
  await call('close_pdf', { doc });

  // Opened again: same pages, the turned one still turned, the markups where they were.
  const again = await openLoaded(host.base, file);
  assert.equal(again.pages.length, 3);
  near(again.pages[1].w, h, 0.01, 'reopened width');
  const state = await call('markups_state', { doc: again.id });
  const byNm = Object.fromEntries(state.markups.map((m) => [m.nm, m]));
  assert.equal(byNm[onSecond.nm].page, 1);
  assert.deepEqual(byNm[onSecond.nm].geom.r.map((v) => Math.round(v)), [Math.round(h - 300), 300, 100, 400]);
  assert.equal(byNm[onThird.nm].page, 2);
  assert.deepEqual(byNm[onThird.nm].geom.r.map((v) => Math.round(v)), [100, 100, 50, 50]);

  // Read independently: the annotation sits on the same spot of the sheet's
  // own (unturned) space as where it was drawn: x from 300 to 700, y (up)
  // from h − 300 to h − 200, give or take its border.
  const annots = annotsByPage(file);
  const second = annots[1].find((a) => a.nm === onSecond.nm);
  assert.ok(second, `the rectangle is an annotation of the second page: ${JSON.stringify(annots[1])}`);
  const [x0, y0, x1, y1] = second.rect;
  near(x0, 300, 3, 'left');
  near(x1, 700, 3, 'right');
  near(y0, h - 300, 3, 'bottom');
  near(y1, h - 200, 3, 'top');
  await call('close_pdf', { doc: again.id });
});

test('Refused and malformed edits say why, change nothing, and the next edit works', async () => {
  const file = path.join(host.dir, 'refusals.pdf');
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing-set', file, '3']);
  const opened = await openLoaded(host.base, file);
  const doc = opened.id;
  const uids = opened.pages.map((p) => p.uid);
  const start = await call('markups_state', { doc });

  const cases = [
    [{ kind: 'rotate', uids: [999], quarterTurns: 1 }, null],
    [{ kind: 'reorder', order: [uids[0], uids[0], uids[1]] }, null],
    [{ kind: 'delete', uids }, 'A PDF needs at least one page.'],
    [{ kind: 'delete', uids: [] }, 'Select pages first.'],
    [{ kind: 'crop', uids: [uids[0]], margins: [1200, 0, 1200, 0] }, 'that crop leaves almost nothing of a page'],
    [{ kind: 'stampOpacity', uid: uids[0], id: 's', opacity: 1.01 }, 'Opacity runs from 10% to 100%.'],
  ];
  for (const [edit, message] of cases) {
    const error = await refusal('edit_pages', { doc, edit });
    assert.equal(typeof error, 'string');
    if (message) assert.equal(error, message);
    const now = await call('markups_state', { doc });
    assert.deepEqual(now.meta, start.meta, `${JSON.stringify(edit)} changed the history`);
  }

  // Malformed edits never reach the command: the reader names the member.
  // Members are judged in the byte order of their names: `quarterTurns` before `uids`.
  assert.equal(await refusal('edit_pages', { doc, edit: { kind: 'rotate', uids: 'a', quarterTurns: 'b' } }),
    'invalid args `edit` for command `edit_pages`: invalid type: string "b", expected i32');
  assert.equal(await refusal('edit_pages', { doc, edit: { kind: 'rotate', uids: [1] } }),
    'invalid args `edit` for command `edit_pages`: missing field `quarterTurns`');
  const kinds = ['rotate', 'delete', 'reorder', 'insertBlank', 'insertFiles', 'insertImageData', 'duplicate',
    'pastePages', 'replacePages', 'crop', 'cropToContent', 'setLabels', 'setOutline', 'deleteBlank', 'upright',
    'setField', 'setFields', 'addFields', 'addStamp', 'addStamps', 'moveStamp', 'deleteStamp', 'stampOpacity',
    'setSecurity', 'setOptimize', 'shrinkImages', 'flatten', 'addMarks', 'sanitize', 'setInfo', 'attach', 'detach',
    'addOcrText', 'scanText', 'addRedactions', 'findAndRedact', 'unmark', 'removeRedactions', 'applyRedactions'];
  assert.equal(kinds.length, 39);
  assert.equal(await refusal('edit_pages', { doc, edit: { kind: 'spin' } }),
    'invalid args `edit` for command `edit_pages`: unknown variant `spin`, expected one of '
    + kinds.map((k) => `\`${k}\``).join(', '));

  const next = await call('edit_pages', { doc, edit: { kind: 'rotate', uids: [uids[0]], quarterTurns: 2 } });
  assert.equal(next.meta.undoLabel, 'Rotate page');
  await call('close_pdf', { doc });
});

test('Edits sent at once run one after the other; an edit on a closed drawing is refused', async () => {
  const file = path.join(host.dir, 'together.pdf');
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing-set', file, '2']);
  const opened = await openLoaded(host.base, file);
  const doc = opened.id;
  const [first] = opened.pages;
  const turn = () => call('edit_pages', { doc, edit: { kind: 'rotate', uids: [first.uid], quarterTurns: 1 } });
  const answers = await Promise.all([turn(), turn(), turn()]);
  // Each saw the one before it: the three answers hold the sheet turned once, twice and three times.
  const shapes = answers.map((a) => a.pages[0].w > a.pages[0].h).sort();
  assert.deepEqual(shapes, [false, false, true]);
  const state = await call('markups_state', { doc });
  assert.deepEqual(state.meta.history, ['Rotate page', 'Rotate page', 'Rotate page']);
  await call('close_pdf', { doc });
  assert.equal(await refusal('edit_pages', { doc, edit: { kind: 'rotate', uids: [first.uid], quarterTurns: 1 } }),
    'document is closed');
});
