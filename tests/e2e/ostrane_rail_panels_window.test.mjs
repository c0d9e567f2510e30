// The PDF editor's rail panels in the real window under Xvfb, on a document
// with nested bookmarks, page labels in three styles and two attached files:
// the bookmarks tree, the attachments list and the page-numbering dialog with
// the labels under the rail's thumbnails. The screenshots are kept when
// OSTRANE_LOOK_DIR names a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings, writePdf } from './support.mjs';

const file = realWindowFile('ostrane-rail-panels-', undefined, 'ostrane');
const skip = file.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');
const WIDTH = 1400;
const HEIGHT = 900;

/**
 * Six A4 pages titled P1 … P6. Objects 16 on: the outline (Front matter;
 * Chapter 1 with Section 1.1 and 1.2; Appendix), then two attachments, one
 * stored under a name that climbs out of any folder.
 */
function writeBook(pdf) {
  const pages = 6;
  const kids = Array.from({ length: pages }, (_, i) => `${4 + i * 2} 0 R`).join(' ');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R /Outlines 16 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >> 5 << /S /A /P (App-) >>] >> ' +
      '/Names << /EmbeddedFiles << /Names [(../../x.txt) 22 0 R (notes.txt) 24 0 R] >> >> >>',
    `<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>',
  ];
  for (let i = 0; i < pages; i += 1) {
    const content = `BT /F1 96 Tf 72 640 Td (P${i + 1}) Tj ET`;
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${5 + i * 2} 0 R /Resources << /Font << /F1 3 0 R >> >> >>`,
      `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    );
  }
  const page = (i) => `${4 + i * 2} 0 R`;
  objects.push(
    '<< /Type /Outlines /First 17 0 R /Last 21 0 R /Count 5 >>', // 16
    `<< /Title (Front matter) /Parent 16 0 R /Next 18 0 R /Dest [${page(0)} /Fit] >>`, // 17
    `<< /Title (Chapter 1) /Parent 16 0 R /Prev 17 0 R /Next 21 0 R /First 19 0 R /Last 20 0 R /Count 2 /Dest [${page(2)} /Fit] >>`, // 18
    `<< /Title (Section 1.1) /Parent 18 0 R /Next 20 0 R /Dest [${page(3)} /Fit] >>`, // 19
    `<< /Title (Section 1.2) /Parent 18 0 R /Prev 19 0 R /Dest [${page(4)} /Fit] >>`, // 20
    `<< /Title (Appendix) /Parent 16 0 R /Prev 18 0 R /Dest [${page(5)} /Fit] >>`, // 21
    '<< /Type /Filespec /F (../../x.txt) /UF (../../x.txt) /EF << /F 23 0 R >> >>', // 22
    '<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream', // 23
    '<< /Type /Filespec /F (notes.txt) /UF (notes.txt) /EF << /F 25 0 R >> >>', // 24
    `<< /Type /EmbeddedFile /Length 2048 >>\nstream\n${'n'.repeat(2048)}\nendstream`, // 25
  );
  writePdf(pdf, objects);
  return pdf;
}

/** Dark pixels (every second one) in a page-space box of the screenshot. */
function darkIn(shot, edge, { x, y, w, h }) {
  let dark = 0;
  for (let py = Math.round(y); py < y + h; py += 2)
    for (let px = Math.round(x); px < x + w; px += 2) if (shot.gray(Math.round(edge + px), Math.round(edge + py)) < 110) dark += 1;
  return dark;
}

/** Starts the window on the book with `panel` shown; answers the probe's report and the screenshot. */
async function showPanel(panel) {
  const pdf = writeBook(path.join(file.dir, 'book.pdf'));
  const probe = probeSource('ostrane_rail_panels', { '@FILE@': JSON.stringify(pdf), '@PANEL@': JSON.stringify(panel) }, 'ostrane');
  writeAppSettings(path.join(file.dir, 'config'), { onboarded: 1 }, 'ostrane');
  const window = await file.start({ probe, probeFile: `probe-${panel}.js`, log: `perf-${panel}.log`, app: 'ostrane', env: { OSTRANE_PERF_EXIT: undefined } });
  try {
    await window.x('xdotool', ['windowsize', '--sync', window.id, String(WIDTH), String(HEIGHT)]);
    const shown = await reported(window.log, 'panel-shown', 30_000);
    const keep = process.env.OSTRANE_LOOK_DIR ? path.join(process.env.OSTRANE_LOOK_DIR, `ostrane-rail-${panel}.png`) : undefined;
    const shot = await window.screenshot(keep);
    return { shown, shot, edge: Math.round((shot.width - WIDTH) / 2) };
  } finally {
    const ended = new Promise((resolve) => window.child.once('exit', resolve));
    window.child.kill();
    await ended;
  }
}

test('the bookmarks panel lists the outline as a tree, children indented under their chapter', { skip }, async () => {
  const { shown, shot, edge } = await showPanel('bookmarks');
  assert.deepEqual(shown.rows.map((r) => [r.title, r.indent, r.toggle]), [
    ['Front matter', 0, null],
    ['Chapter 1', 0, '▾'],
    ['Section 1.1', 10, null],
    ['Section 1.2', 10, null],
    ['Appendix', 0, null],
  ]);
  // Each title is drawn, in the rail at the window's left, one under the other.
  for (const row of shown.rows) {
    assert.ok(row.box.x < 200, `${row.title} at x ${row.box.x}`);
    assert.ok(darkIn(shot, edge, row.box) > 3, `ink of ${row.title}`);
  }
  const tops = shown.rows.map((r) => r.box.y);
  assert.deepEqual([...tops].sort((a, b) => a - b), tops);
  assert.ok(shown.rows[2].box.x > shown.rows[1].box.x, 'the section stands right of its chapter');
});

test('the attachments panel lists each file under its stored name with its size', { skip }, async () => {
  const { shown, shot, edge } = await showPanel('files');
  assert.deepEqual(shown.rows.map((r) => [r.name, r.shown, r.buttons]), [
    ['../../x.txt', '../../x.txt', ['Save', 'Remove']],
    ['notes.txt', 'notes.txt', ['Save', 'Remove']],
  ]);
  assert.deepEqual(shown.rows.map((r) => r.size), ['5 B', '2 KB']);
  for (const row of shown.rows) assert.ok(darkIn(shot, edge, row.box) > 10, `ink of ${row.name}`);
});

test('page numbering shows the file\'s ranges, and the thumbnails carry the labels', { skip }, async () => {
  const { shown, shot, edge } = await showPanel('numbering');
  assert.deepEqual(shown.ranges, [
    { from: '1', style: 'r', prefix: '', first: '1' },
    { from: '3', style: 'D', prefix: '', first: '1' },
    { from: '6', style: 'A', prefix: 'App-', first: '1' },
  ]);
  assert.deepEqual(shown.thumbs, ['i', 'ii', '1', '2', '3', 'App-A']);
  assert.equal(shown.preview, 'Pages: i, ii, 1, 2, 3, App-A');
  // The dialog's card is drawn light over the dimmed window.
  const inside = shot.rgb(edge + Math.round(shown.panel.x + 12), edge + Math.round(shown.panel.y + 12));
  assert.ok(inside.reduce((a, b) => a + b) / 3 > 240, `card at ${inside}`);
  assert.ok(darkIn(shot, edge, shown.panel) > 100, 'the card holds text');
  // The fields of a range flow in rows (at most two), so three ranges leave the dialog's buttons in the window.
  for (const row of shown.rows) assert.ok(row.h < 100, `a range ${row.h} px high`);
  assert.ok(shown.save.y + shown.save.h <= HEIGHT, `Save ends at ${shown.save.y + shown.save.h}`);
  const saveMiddle = shot.gray(edge + Math.round(shown.save.x + shown.save.w / 2), edge + Math.round(shown.save.y + shown.save.h / 2));
  assert.ok(saveMiddle < 230, `the Save button's middle is ${saveMiddle}`);
});
