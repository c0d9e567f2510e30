// The PDF editor's reading commands through the real back end: find and
// search in runs of pages, page text, links and the word count, text export,
// the annotation and field listings, properties and attachments, bookmarks
// and page numbering, and the word comparison of two open documents.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { hostCommand, scratchSpace, startTestHost, writePdf } from './support.mjs';

const space = scratchSpace('ostrane-reading-');

/** One A4 page per text (Helvetica 20 pt at 72, 700), plus extra objects numbered after the pages. */
function textPdf(file, texts, { catalog = '', pageExtra = () => '', more = [] } = {}) {
  const kids = texts.map((_, i) => `${4 + 2 * i} 0 R`).join(' ');
  const objects = [`<< /Type /Catalog /Pages 2 0 R ${catalog} >>`, `<< /Type /Pages /Kids [${kids}] /Count ${texts.length} >>`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  texts.forEach((text, i) => {
    const content = text ? `BT /F1 20 Tf 72 700 Td (${text}) Tj ET` : '';
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${5 + 2 * i} 0 R ${pageExtra(i)} >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  });
  writePdf(file, [...objects, ...more]);
}

async function startHost() {
  const user = space.freshUser('ostrane', { XDG_RUNTIME_DIR: undefined });
  const { host, base } = await startTestHost({ dir: user.home, config: user.env.XDG_CONFIG_HOME, app: 'ostrane', settings: null, env: user.env });
  space.children.push(host);
  const call = (cmd, a = {}) => hostCommand(base, cmd, a);
  const refused = (cmd, a = {}) => hostCommand(base, cmd, a).then((v) => assert.fail(`${cmd} answered ${JSON.stringify(v)}`), (e) => e);
  return { call, refused };
}

test('find and search run over pages and land on the words', async () => {
  const dir = space.tempDir();
  const file = path.join(dir, 'Doors.pdf');
  textPdf(file, ['concatenate the cat', 'Cat flap', 'no animal', 'cat'], { pageExtra: (i) => (i === 1 ? '/Rotate 90' : '') });
  const host = await startHost();
  const doc = (await host.call('open_pdf', { path: file })).id;
  const whole = await host.call('find_text', { doc, query: 'cat', matchCase: false, wholeWord: true, from: 0, count: 2 });
  assert.deepEqual(whole.hits.map((h) => [h.page, h.before, h.text]), [[0, 'concatenate the ', 'cat'], [1, '', 'Cat']]);
  assert.equal(whole.next, 2);
  assert.equal(whole.total, 4);
  assert.deepEqual(Object.keys(whole.hits[0]), ['uid', 'page', 'rects', 'before', 'text', 'after']);
  // Page 2 is turned a quarter: its hit stands in the turned page, 842 wide.
  const [x, y, w, h] = whole.hits[1].rects[0];
  assert.ok(h > w, `a turned word is taller than wide: ${whole.hits[1].rects[0]}`);
  assert.ok(x > 0 && x < 842 && y > 0 && y < 595);
  const end = await host.call('find_text', { doc, query: 'cat', matchCase: true, wholeWord: false, from: 4294967295, count: 1 });
  assert.deepEqual(end, { hits: [], next: 4, total: 4 });
  const still = await host.call('find_text', { doc, query: 'cat', matchCase: true, wholeWord: false, from: 1, count: 0 });
  assert.equal(still.next, 1);
  assert.equal(await host.refused('search', { doc, query: '', from: 0, count: 4 }), 'TextSearchTargetIsEmpty');
  const plain = await host.call('search', { doc, query: 'CAT', from: 0, count: 4 });
  assert.deepEqual(plain.hits.map((h) => h.page), [0, 0, 1, 3]);
  assert.equal(await host.refused('find_text', { doc: 99, query: 'x', matchCase: false, wholeWord: false, from: 0, count: 1 }),
    'document is closed');
});

test('page text, word count and text export', async () => {
  const dir = space.tempDir();
  const file = path.join(dir, 'Words.pdf');
  textPdf(file, ['A', '', 'B two']);
  const host = await startHost();
  const opened = await host.call('open_pdf', { path: file });
  const text = await host.call('page_text', { doc: opened.id, uid: opened.pages[0].uid });
  assert.equal(text.chars.length, text.boxes.length);
  assert.equal(text.chars.trim(), 'A');
  assert.equal(await host.refused('page_text', { doc: opened.id, uid: 999 }), 'page not found');
  assert.equal(await host.call('word_count', { doc: opened.id }), 3);
  const dest = path.join(dir, 'words.txt');
  assert.equal(await host.call('export_text', { doc: opened.id, dest }), null);
  assert.equal(readFileSync(dest, 'utf8'), 'A\n\f\n\fB two\n');
});

test('properties, attachments, bookmarks and page numbering read from the file', async () => {
  const dir = space.tempDir();
  const file = path.join(dir, 'Set.pdf');
  // Objects 8 on: outline, two bookmarks, an attachment's /Filespec dictionary and its embedded file stream.
  textPdf(file, ['one', 'two'], {
    catalog: '/Outlines 8 0 R /PageLabels << /Nums [0 << /S /r >> 1 << /S /D /St 4 >>] >> /Names << /EmbeddedFiles << /Names [(../../x.txt) 11 0 R] >> >>',
    more: ['<< /Type /Outlines /First 9 0 R /Last 10 0 R /Count 2 >>',
      '<< /Title (Start) /Parent 8 0 R /Next 10 0 R /Dest [4 0 R /XYZ 0 842 2] >>',
      '<< /Title (Later) /Parent 8 0 R /Prev 9 0 R /Dest [6 0 R /Fit] >>',
      '<< /Type /Filespec /F (../../x.txt) /UF (../../x.txt) /EF << /F 12 0 R >> >>',
      '<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream'],
  });
  const host = await startHost();
  const doc = (await host.call('open_pdf', { path: file })).id;
  const props = await host.call('doc_properties', { doc });
  assert.equal(props.version, '1.7');
  assert.equal(props.pages, 2);
  assert.equal(props.fileSize, readFileSync(file).length);
  assert.deepEqual(props.pageSize, [595, 842]);
  assert.deepEqual(await host.call('list_attachments', { doc }), [{ name: '../../x.txt', size: 5 }]);
  const dest = path.join(dir, 'chosen.txt');
  assert.equal(await host.call('save_attachment', { doc, name: '../../x.txt', dest }), null);
  assert.equal(readFileSync(dest, 'utf8'), 'hello');
  assert.equal(await host.refused('save_attachment', { doc, name: '../../X.txt', dest }), 'attachment not found');
  assert.deepEqual(await host.call('outline', { doc }), [
    { title: 'Start', page: 0, children: [] }, { title: 'Later', page: 1, children: [] }]);
  assert.deepEqual(await host.call('outline_tree', { doc }), [
    { id: 9, title: 'Start', page: 0, open: false, children: [] }, { id: 10, title: 'Later', page: 1, open: false, children: [] }]);
  assert.deepEqual(await host.call('page_labels', { doc }), [
    [{ start: 0, style: 'r', prefix: '', first: 1 }, { start: 1, style: 'D', prefix: '', first: 4 }], ['i', '4']]);
  // pdfinfo reads the same page count and version.
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  assert.match(info, /Pages:\s+2/);
});

test('an attachment stored as ../../x.txt is written only to the path chosen for it', async () => {
  const dir = space.tempDir();
  const file = path.join(dir, 'Climb.pdf');
  textPdf(file, ['one'], {
    catalog: '/Names << /EmbeddedFiles << /Names [(../../x.txt) 6 0 R] >> >>',
    more: ['<< /Type /Filespec /F (../../x.txt) /UF (../../x.txt) /EF << /F 7 0 R >> >>',
      '<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream'],
  });
  const host = await startHost();
  const doc = (await host.call('open_pdf', { path: file })).id;
  const chosen = path.join(dir, 'a', 'b');
  mkdirSync(chosen, { recursive: true });
  const dest = path.join(chosen, 'x.txt');
  assert.equal(await host.call('save_attachment', { doc, name: '../../x.txt', dest }), null);
  assert.equal(readFileSync(dest, 'utf8'), 'hello');
  // The stored name never becomes part of the path: nothing lands two folders up, beside the
  // chosen file, or beside the document.
  assert.deepEqual(readdirSync(chosen), ['x.txt']);
  assert.deepEqual(readdirSync(path.join(dir, 'a')), ['b']);
  assert.deepEqual(readdirSync(dir).sort(), ['Climb.pdf', 'a']);
  // A folder chosen in place of a file is refused, and left as it was.
  assert.match(await host.refused('save_attachment', { doc, name: '../../x.txt', dest: chosen }), /./);
  assert.deepEqual(readdirSync(chosen), ['x.txt']);
});

test('annotations and form fields are listed; two documents compare word by word', async () => {
  const dir = space.tempDir();
  const older = path.join(dir, 'older.pdf');
  const newer = path.join(dir, 'newer.pdf');
  textPdf(older, ['the quick fox']);
  textPdf(newer, ['the quick brown fox'], {
    pageExtra: () => '/Annots [6 0 R 7 0 R]',
    more: ['<< /Type /Annot /Subtype /Square /Rect [100 100 200 150] /C [0 0 1] >>',
      '<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] /A << /S /URI /URI (https://example.com) >> >>'],
  });
  const host = await startHost();
  const a = (await host.call('open_pdf', { path: older })).id;
  const opened = await host.call('open_pdf', { path: newer });
  const b = opened.id;
  const annots = await host.call('list_annots', { doc: b, uid: opened.pages[0].uid });
  assert.equal(annots.length, 1);
  assert.equal(annots[0].kind, 'square');
  assert.equal(annots[0].id, '#0');
  assert.equal(annots[0].ours, false);
  assert.ok(!('spec' in annots[0]) && !('quads' in annots[0]) && !('replies' in annots[0]));
  assert.deepEqual(annots[0].rect, [100, 692, 100, 50]);
  assert.deepEqual(await host.call('page_links', { doc: b, uid: opened.pages[0].uid }),
    [{ rect: [10, 812, 40, 20], page: null, uri: 'https://example.com' }]);
  assert.deepEqual(await host.call('list_fields', { doc: b, uid: 12345 }), []);
  assert.deepEqual(await host.call('find_fields', { doc: b }), []);

  const compared = await host.call('compare_docs', { older: a, newer: b });
  assert.equal(compared.changes.length, 1);
  const [change] = compared.changes;
  assert.equal(change.kind, 'insert');
  assert.equal(change.a, null);
  assert.equal(change.b.text, 'brown');
  assert.equal(change.anchor.text, 'quick');
  assert.deepEqual([compared.truncated, compared.wordsA, compared.wordsB], [false, 3, 4]);
  assert.equal(await host.refused('compare_docs', { older: a, newer: 77 }), 'one of the documents is closed');
});
