// Page text and search through the test host and the real engine: search runs
// over a 50-sheet set as the find bar pages through it, case-blind matching,
// text export and the word count, and text boxes and links on turned pages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';

import path from 'node:path';
import { testHostForFile, writePdf as writeObjects } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');

// No update check reaches out from a test: the host's settings turn it off.
const host = testHostForFile('velmo-text-', { stderr: 'inherit' });
const { call } = host;

/**
 * A PDF of Letter pages, each {content, extra} (extra goes into the page
 * dictionary), Helvetica as /F1; `objects` are numbered after the pages.
 */
function writePdf(file, pages, objects = []) {
  const firstPage = 4;
  const all = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    `<< /Type /Pages /Kids [${pages.map((_, i) => `${firstPage + 2 * i} 0 R`).join(' ')}] /Count ${pages.length} >>`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  for (const [i, page] of pages.entries()) {
    all.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ${page.extra ?? ''} ` +
      `/Resources << /Font << /F1 3 0 R >> >> /Contents ${firstPage + 2 * i + 1} 0 R >>`);
    all.push(`<< /Length ${page.content.length} >>\nstream\n${page.content}\nendstream`);
  }
  all.push(...objects);
  writeObjects(file, all);
  return file;
}

const line = (text, x = 72, y = 700) => `BT /F1 20 Tf ${x} ${y} Td (${text}) Tj ET`;

async function open(file) {
  const opened = await call('open_pdf', { path: file, markups: false });
  return opened.id;
}

test('search pages through a 50-sheet set in runs, as the find bar asks for them', async () => {
  const set = path.join(host.dir, 'set.pdf');
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing-set', set, '50']);
  const doc = await open(set);
  const ask = (from, count, query = 'harbour office', matchCase = false) =>
    call('search', { doc, query, from, count, matchCase, wholeWord: false });

  assert.deepEqual(await ask(60, 20), { hits: [], next: 50, total: 50 });
  const tail = await ask(40, 20);
  assert.equal(tail.next, 50);
  assert.equal(tail.total, 50);
  assert.deepEqual([...new Set(tail.hits.map((h) => h.page))], [40, 41, 42, 43, 44, 45, 46, 47, 48, 49]);

  // Run after run from 0 until next reaches the page count: one hit a sheet,
  // written in capitals on the sheet, found by a lower-case query.
  const hits = [];
  for (let from = 0; from < 50;) {
    const run = await ask(from, 20);
    assert.equal(run.next, Math.min(50, from + 20));
    hits.push(...run.hits);
    from = run.next;
  }
  assert.equal(hits.length, 50);
  for (const [i, hit] of hits.entries()) {
    assert.equal(hit.page, i);
    assert.equal(hit.text, 'HARBOUR OFFICE');
    assert.ok(hit.after.startsWith(' BUILDING'), hit.after);
    assert.ok(hit.rects.length >= 1 && hit.rects.every((r) => r.length === 4 && r[2] > 0 && r[3] > 0));
  }
  assert.deepEqual((await ask(0, 50, 'harbour office', true)).hits, []);
  await call('close_pdf', { doc });
});

test('text export, word count and page text of a small document', async () => {
  const doc = await open(writePdf(path.join(host.dir, 'three.pdf'), [
    { content: line('A-1 , 42 --') }, { content: '' }, { content: `${line('Door')} ${line('schedule', 72, 600)}` },
  ]));
  const dest = path.join(host.dir, 'three.txt');
  assert.equal(await call('export_text', { doc, dest }), null);
  const file = readFileSync(dest, 'utf8');
  assert.equal(file, 'A-1 , 42 --\n\f\n\fDoor\nschedule\n');
  assert.equal([...file].filter((c) => c === '\f').length, 2);
  assert.ok(file.endsWith('\n'));

  assert.equal(await call('word_count', { doc }), 4);
  assert.equal(await call('page_text', { doc, page: 0 }), 'A-1 , 42 --');
  await assert.rejects(call('page_text', { doc, page: 3 }), (e) => e === 'PageIndexOutOfBounds');

  // Under a file, where no folder can be: the writer's error, and no file.
  const nowhere = path.join(dest, 'x.txt');
  await assert.rejects(call('export_text', { doc, dest: nowhere }), (e) => typeof e === 'string' && e.length > 0);
  assert.equal(existsSync(nowhere), false);
  await assert.rejects(call('export_text', { doc, dest: `${dest}\u0000.txt` }), /without NUL characters/);
  await call('close_pdf', { doc });

  const words = await open(writePdf(path.join(host.dir, 'words.pdf'), [{ content: line('A-1 , 42 --') }]));
  assert.equal(await call('word_count', { doc: words }), 2);
  await call('close_pdf', { doc: words });
});

test('text in a box and links on turned pages', async () => {
  const links = [
    '<< /Type /Annot /Subtype /Link /Rect [100 200 150 220] /Dest [4 0 R /Fit] >>',
    '<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] /A << /S /URI /URI ( https://example.com/sheet ) >> >>',
  ];
  const doc = await open(writePdf(path.join(host.dir, 'turned.pdf'), [
    { content: 'BT /F1 10 Tf 30 20 Td (I) Tj ET BT /F1 10 Tf 100 100 Td (O) Tj ET', extra: '/Rotate 90' },
    { content: '', extra: '/Rotate 180 /Annots [8 0 R 9 0 R]' },
  ], links));
  assert.equal(await call('text_in', { doc, page: 0, rect: [10, 20, 30, 40] }), 'I');
  assert.equal(await call('text_in', { doc, page: 0, rect: [40, 60, -30, -40] }), 'I');
  assert.equal(await call('text_in', { doc, page: 0, rect: [300, 300, 20, 20] }), '');
  await assert.rejects(call('text_in', { doc, page: 0, rect: [1, 2, 3] }), /rect/);

  assert.deepEqual(await call('page_links', { doc, page: 1 }), [
    { rect: [462, 200, 50, 20], page: 0, uri: null },
    { rect: [592, 10, 10, 10], page: null, uri: 'https://example.com/sheet' },
  ]);
  assert.deepEqual(await call('page_links', { doc, page: 0 }), []);
  await call('close_pdf', { doc });
  await assert.rejects(call('page_links', { doc, page: 0 }), (e) => e === 'document is closed');
});
