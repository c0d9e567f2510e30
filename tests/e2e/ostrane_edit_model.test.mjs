// The PDF editor's edit model against the real back end through ostrane-test's
// test host: page edits and their history labels, the reader's refusals, and
// saved files read back with qpdf and poppler.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { testHostForFile, writePdf } from './support.mjs';

const session = testHostForFile('ostrane-edit-model-', { app: 'ostrane', settings: null });

/** A PDF of the given pages, each { box, rotate } in points. */
function sheetsPdf(file, pages) {
  const kids = pages.map((_, i) => `${3 + 2 * i} 0 R`).join(' ');
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${pages.length} >>`];
  pages.forEach((page, i) => {
    const content = `BT /F1 24 Tf 60 60 Td (Sheet ${i + 1}) Tj ET`;
    const turn = page.rotate ? ` /Rotate ${page.rotate}` : '';
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [${page.box.join(' ')}]${turn} ` +
      `/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents ${4 + 2 * i} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  });
  writePdf(file, objects);
}

const a4 = { box: [0, 0, 595, 842] };
const a1 = { box: [0, 0, 1684, 2384], rotate: 270 };
const arch = { box: [100, 50, 2692, 1778] };

function pageBoxes(file) {
  const json = JSON.parse(execFileSync('qpdf', ['--json=1', '--json-key=pages', '--json-key=objects', file]).toString());
  return json.pages.map((page) => {
    const object = json.objects[page.object];
    return { rotate: object['/Rotate'] ?? 0, mediaBox: object['/MediaBox'], cropBox: object['/CropBox'] };
  });
}

test('page edits travel through one history and the saved file shows them', async () => {
  const file = path.join(session.dir, 'sheets.pdf');
  sheetsPdf(file, [a4, a1, arch]);
  const opened = await session.call('open_pdf', { path: file, password: null });
  const doc = opened.id;
  let state = await session.call('edit_doc', { doc, edit: { kind: 'rotate', uids: [2, 3], quarterTurns: 1 } });
  assert.equal(state.undoLabel, 'Rotate 2 pages');
  state = await session.call('edit_doc', { doc, edit: ['reorder', [3, 1, 2]] });
  assert.deepEqual(state.pages.map((p) => p.uid), [3, 1, 2]);
  state = await session.call('edit_doc', { doc, edit: { kind: 'crop', uids: [1], margins: [10, 20, 30, 40] } });
  assert.deepEqual(state.steps, ['Rotate 2 pages', 'Move pages', 'Crop page']);
  state = await session.call('edit_doc', { doc, edit: { kind: 'travel', by: -1 } });
  assert.equal(state.redoLabel, 'Crop page');
  state = await session.call('edit_doc', { doc, edit: { kind: 'redo' } });
  assert.equal(state.canRedo, false);

  const saved = path.join(session.dir, 'sheets-edited.pdf');
  await session.call('save_doc', { doc, dest: saved, copy: true, lock: false });
  const boxes = pageBoxes(saved);
  assert.deepEqual(boxes.map((b) => b.rotate), [90, 0, 0]);  // the 36 × 24 in sheet first, then A4, then the A1 turned back to 0
  // A4 shown upright: 10 off its left, 40 off its bottom in its own space.
  assert.deepEqual(boxes[1].cropBox.map(Number), [10, 40, 565, 822]);
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', '3', saved]).toString();
  assert.match(info, /Page\s+2 size:\s+555 x 782 pts/);
});

test('malformed edits are refused with the reader\'s message and change nothing', async () => {
  const file = path.join(session.dir, 'refusals.pdf');
  sheetsPdf(file, [a4, a4]);
  const { id: doc } = await session.call('open_pdf', { path: file, password: null });
  const refusals = [
    [{ kind: 'Undo' }, /^invalid args `edit` for command `edit_doc`: unknown variant `Undo`, expected one of `rotate`, `delete`, .*`travel`$/],
    [['travel', 1, 2], /invalid length 2, expected 1 element in sequence$/],
    [{ kind: 'delete', uids: [-1] }, /invalid value: integer `-1`, expected u32$/],
    [{ kind: 'delete', uids: [1, 2] }, /^a PDF needs at least one page$/],
    [{ kind: 'reorder', order: [1, 1] }, /^reorder must list every page exactly once$/],
  ];
  for (const [edit, message] of refusals) {
    const refusal = await session.refusal('edit_doc', { doc, edit });
    assert.match(refusal, message, JSON.stringify(edit));
  }
  const state = await session.call('doc_state', { doc });
  assert.deepEqual(state.steps, []);
  assert.equal(state.dirty, false);
});

test('bookmarks, page numbers and details are written into the saved file and travel back', async () => {
  const file = path.join(session.dir, 'tools.pdf');
  const packet = '<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">' +
    '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" ' +
    'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title><rdf:Alt><rdf:li xml:lang="x-default">Old title' +
    '</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>';
  const page = (n) => `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${n} 0 R >>`;
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R >>', '<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>',
    page(4), '<< /Length 0 >>\nstream\n\nendstream', page(6), '<< /Length 0 >>\nstream\n\nendstream',
    `<< /Type /Metadata /Subtype /XML /Length ${Buffer.byteLength(packet)} >>\nstream\n${packet}\nendstream`,
  ]);
  const { id: doc } = await session.call('open_pdf', { path: file, password: null });
  await session.call('edit_doc', { doc, edit: { kind: 'setOutline', items: [
    { title: 'Plans', page: 1, open: true, children: [{ title: 'Détail', page: 0, open: false, children: [] }] }] } });
  await session.call('edit_doc', { doc, edit: ['setLabels', [{ start: 1, style: 'D', prefix: 'P-', first: 7 }]] });
  const state = await session.call('edit_doc', { doc, edit: { kind: 'setInfo',
    info: { title: 'Site plan', author: 'Ana', subject: '', keywords: '' } } });
  assert.deepEqual(state.steps, ['Edit bookmarks', 'Number pages', 'Change document details']);
  assert.deepEqual(state.pages.map((p) => p.uid), [1, 2]);

  const readBack = async (name) => {
    const saved = path.join(session.dir, name);
    await session.call('save_doc', { doc, dest: saved, copy: true, lock: false });
    const json = JSON.parse(execFileSync('qpdf', ['--json=1', '--json-key=outlines', '--json-key=pagelabels', saved]).toString());
    const outline = json.outlines.map((o) => [o.title, o.destpageposfrom1, o.kids.map((k) => [k.title, k.destpageposfrom1])]);
    const labels = json.pagelabels.map((l) => [l.index, l.label['/S'], l.label['/P'], l.label['/St']]);
    const info = execFileSync('pdfinfo', [saved]).toString().match(/^Title:\s+(.*)$/m)?.[1];
    const meta = execFileSync('pdfinfo', ['-meta', saved]).toString().match(/x-default">([^<]*)</)?.[1];
    return { outline, labels, info, meta };
  };
  const edited = await readBack('tools-edited.pdf');
  assert.deepEqual(edited.outline, [['Plans', 2, [['Détail', 1]]]]);
  // qpdf reports plain numbers for the pages before the first range.
  assert.deepEqual(edited.labels, [[0, undefined, undefined, 1], [1, '/D', 'P-', 7]]);
  assert.equal(edited.info, 'Site plan');
  assert.equal(edited.meta, 'Site plan');

  const back = await session.call('edit_doc', { doc, edit: { kind: 'travel', by: -3 } });
  assert.deepEqual(back.future, ['Edit bookmarks', 'Number pages', 'Change document details']);
  assert.equal(back.dirty, false);
  const undone = await readBack('tools-undone.pdf');
  assert.deepEqual(undone, { outline: [], labels: [], info: undefined, meta: 'Old title' });
});
