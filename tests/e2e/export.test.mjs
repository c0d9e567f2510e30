// Markup exports through the test host and the real back end: a drawing is
// opened, markups are added with markup_cmd, and export_markups writes CSV,
// the summary report and the workbook, which are read back from disk with
// independent tools (pdftotext, pdfinfo, Python's zip and XML readers).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { hostCommand, startTestHost } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const HEADER = 'No.,Sheet,Page,Type,Subject,Comment,Status,Assignee,Author,Date,Value,Unit,Measurement,Colour';
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

let dir;
let host;
let base;
let doc;

const call = (cmd, args = {}) => hostCommand(base, cmd, args);

const rejectsWith = (promise, text) => assert.rejects(promise, (e) => (assert.equal(e, text), true));
const exportTo = (name, ids = null, sheets = ['A-101']) =>
  call('export_markups', { doc, dest: path.join(dir, name), ids, sheets });

/** Adds one markup and answers its id. */
async function add(draft) {
  const change = await call('markup_cmd', { doc, cmd: { kind: 'add', drafts: [draft] } });
  return change.changed[0].id;
}

/** The sheets of a workbook: name, then each cell as "A1=value". */
function workbookCells(file) {
  const script = `
import json, sys, zipfile, xml.etree.ElementTree as ET
m = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
r = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
z = zipfile.ZipFile(sys.argv[1])
shared = [''.join(t.text or '' for t in si.iter(m + 't')) for si in ET.fromstring(z.read('xl/sharedStrings.xml')).iter(m + 'si')]
rels = {x.get('Id'): x.get('Target') for x in ET.fromstring(z.read('xl/_rels/workbook.xml.rels'))}
out = []
for sheet in ET.fromstring(z.read('xl/workbook.xml')).iter(m + 'sheet'):
    cells = []
    for c in ET.fromstring(z.read('xl/' + rels[sheet.get(r + 'id')])).iter(m + 'c'):
        v = c.find(m + 'v').text
        cells.append(c.get('r') + '=' + (shared[int(v)] if c.get('t') == 's' else v))
    out.append([sheet.get('name'), cells])
print(json.dumps(out))
`;
  return JSON.parse(execFileSync('python3', ['-c', script, file], { encoding: 'utf8' }));
}

const today = () => {
  const d = new Date();
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
};

before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'velmo-export-'));
  const drawing = path.join(dir, 'A-101 Floor plan.pdf');
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing', drawing]);
  ({ host, base } = await startTestHost({ dir, settings: { checkUpdates: false, lengthUnit: 'm' }, env: { USERNAME: 'Ann' } }));
  doc = (await call('open_pdf', { path: drawing, password: null, markups: true })).id;
  // The markups load in the background; commands answer "still reading" until then.
  for (let tries = 0; (await call('markups_state', { doc })).meta.load.state !== 'ready'; tries++) {
    assert.ok(tries < 200, 'the markups loaded');
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  await add({ kind: 'cloud', page: 0, geom: { t: 'rect', r: [10, 10, 50, 50] },
    subject: 'Door (fire)', comment: 'Check rating, see "notes"\nand the schedule' });
  await add({ kind: 'length', page: 0, geom: { t: 'poly', pts: [[100, 100], [300, 100]] } });
});

after(async () => {
  if (host && host.exitCode === null && host.signalCode === null) {
    const gone = new Promise((resolve) => host.once('exit', resolve));
    host.kill('SIGKILL');
    await gone;
  }
  if (dir && existsSync(dir)) rmSync(dir, { recursive: true, force: true });
});

test('CSV: byte-order mark, the header, CRLF lines, quoting, four decimals, ids in their order', async () => {
  assert.equal(await exportTo('all.csv'), 2);
  const bytes = readFileSync(path.join(dir, 'all.csv'));
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const text = bytes.subarray(3).toString('utf8');
  assert.ok(text.endsWith('\r\n'));
  const d = new Date();  // markups carry local times
  const date = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  const [header, cloud, length] = text.slice(0, -2).split(/\r\n(?=\d)/);
  assert.equal(header, HEADER);
  assert.match(cloud, new RegExp(`^1,A-101,1,Cloud,Door \\(fire\\),"Check rating, see ""notes""\nand the schedule",Open,,Ann,${date},,,,#[0-9A-F]{6}$`));
  // 200 points without a scale: 70.5556 mm, shown in metres.
  assert.match(length, new RegExp(`^2,A-101,1,Length,Length Measurement,,Open,,Ann,${date},0\\.0706,m,[^,]+ m,#[0-9A-F]{6}$`));

  assert.equal(await exportTo('order.csv', [2, 1, 9, 2]), 3);
  const numbers = readFileSync(path.join(dir, 'order.csv'), 'utf8').split('\r\n').slice(1, -1).map((l) => l.split(',')[0]);
  assert.deepEqual(numbers, ['2', '1', '2']);

  assert.equal(await exportTo('none', []), 0);
  assert.equal(readFileSync(path.join(dir, 'none'), 'utf8'), `\uFEFF${HEADER}\r\n`);
  // A page beyond the sheet list is named by its number.
  assert.equal(await exportTo('nosheets.txt', [1], []), 1);
  assert.match(readFileSync(path.join(dir, 'nosheets.txt'), 'utf8'), /\r\n1,1,1,Cloud,/);
});

test('".Xlsx" in any letter case gives the workbook with its two sheets', async () => {
  for (const name of ['m.Xlsx', 'm2.XLSX', 'm3.xlsx']) {
    assert.equal(await exportTo(name), 2);
    const [[markups, cells], [totals, totalCells]] = workbookCells(path.join(dir, name));
    assert.equal(markups, 'Markups');
    assert.equal(totals, 'Totals');
    assert.deepEqual(cells.slice(0, 14), HEADER.split(',').map((h, i) => `${String.fromCharCode(65 + i)}1=${h}`));
    assert.ok(cells.includes('E2=Door (fire)'));
    assert.ok(cells.some((c) => /^K3=0\.0705555/.test(c)), cells.join(' '));  // unrounded
    assert.deepEqual(totalCells, ['A1=A-101 Floor plan.pdf', 'A3=Subject', 'B3=Markups', 'C3=Total', 'D3=Unit',
      'A4=Length Measurement', 'B4=1', totalCells[7], 'D4=m']);
    assert.match(totalCells[7], /^C4=0\.0705555/);
  }
  assert.equal(await exportTo('empty.xlsx', []), 0);
  const [[, cells], [, totalCells]] = workbookCells(path.join(dir, 'empty.xlsx'));
  assert.equal(cells.length, 14);
  assert.equal(totalCells.length, 5);
});

test('the report is an A4 landscape PDF with the title, subtitle, headings, rows and footer', async () => {
  assert.equal(await exportTo('plan.PDF'), 2);
  const file = path.join(dir, 'plan.PDF');
  assert.match(execFileSync('pdfinfo', [file], { encoding: 'utf8' }), /Page size:\s+842 x 595 pts/);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  for (const expected of ['A-101 Floor plan.pdf: markups summary', `2 markups, ${today()}`, 'Measurement',
    'Door (fire)', 'Check rating, see', 'Length Measurement', 'Page 1 of 1', 'Made with Velmo'])
    assert.ok(text.includes(expected), `${expected} in\n${text}`);

  assert.equal(await exportTo('empty.pdf', []), 0);
  const empty = execFileSync('pdftotext', ['-layout', path.join(dir, 'empty.pdf'), '-'], { encoding: 'utf8' });
  assert.ok(empty.includes(`0 markups, ${today()}`), empty);
  assert.ok(empty.includes('Page 1 of 1'));
});

test('errors: closed document, missing folder, bad arguments; a failed export keeps the old file', async () => {
  await rejectsWith(call('export_markups', { doc: 999, dest: path.join(dir, 'x.csv'), ids: null, sheets: [] }),
    'document is closed');
  await rejectsWith(exportTo('no-such-folder/x.csv'), 'No such file or directory');
  assert.equal(existsSync(path.join(dir, 'no-such-folder')), false);
  await rejectsWith(call('export_markups', { doc, dest: 'x.csv', ids: [-1], sheets: [] }),
    'invalid args `ids` for command `export_markups`: invalid value: integer `-1`, expected u32');
  await rejectsWith(call('export_markups', { doc, dest: 'x.csv', ids: null }),
    'command export_markups missing required key sheets');

  // A comment longer than a workbook cell holds makes the workbook fail.
  const old = path.join(dir, 'kept.xlsx');
  writeFileSync(old, 'the previous export');
  const big = await add({ kind: 'note', page: 0, geom: { t: 'point', p: [5, 5] }, comment: 'x'.repeat(40000) });
  await rejectsWith(exportTo('kept.xlsx', [big]), "String exceeds Excel's limit of 32,767 characters.");
  assert.equal(readFileSync(old, 'utf8'), 'the previous export');
  assert.deepEqual(readdirSync(dir).filter((n) => n.includes('velmo-tmp')), []);
});
