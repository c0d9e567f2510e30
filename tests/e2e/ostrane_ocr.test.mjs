// The editor's text recognition in Chromium on its real engine (the test
// host): a scanned document gets the scan offer, the Recognise text dialog
// reads it with Tesseract and its words become findable where they stand;
// a stopped run changes nothing. The commands' refusals come through as the
// page sees them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { hostCommand, startPageSession } from './support.mjs';
import { KNOWN_WORDS, writeScan } from './ostrane_ocr_scans.mjs';
import { pageUntil } from './ostrane_page_steps.mjs';

let session;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-ocr-',
    prepare: (dir) => {
      writeScan(path.join(dir, 'scan.pdf'), 3);
      writeScan(path.join(dir, 'long scan.pdf'), 6);
    },
  });
});
after(() => session?.close());

const open = (file) => session.act((f) => window.__ostrane.actions.openPath(f), file);
const active = () => session.act(() => {
  const s = window.__ostrane.getState();
  const d = s.docs.find((x) => x.id === s.active);
  return { id: d.id, undoLabel: d.undoLabel, uids: d.pages.map((p) => p.uid) };
});
const until = (check, what, limitMs = 30_000) => pageUntil(check, what, limitMs);
const toasts = () => session.act(() => window.__ostrane.getState().toasts.map((t) => [t.title, t.body]));

describe('text recognition', () => {
  test('the scan offer comes after 1200 ms, and the dialog makes the pages searchable in one step', async () => {
    const opened = Date.now();
    await open(path.join(session.dir, 'scan.pdf'));
    const offer = session.page.locator('.scan-offer');
    await offer.waitFor({ timeout: 10_000 });
    assert.ok(Date.now() - opened >= 1200, `offered after ${Date.now() - opened} ms`);
    assert.match(await offer.textContent(), /This looks like a scan\. Recognise its text to search, select and copy it\./);
    await offer.getByRole('button', { name: 'Recognise text' }).click();
    const dialog = session.page.locator('.ocr-dialog');
    // The languages come from Tesseract after the dialog opens; the list is ready when it can be changed.
    await dialog.locator('select:enabled').waitFor();
    assert.equal(await dialog.locator('select').inputValue(), 'en');
    await dialog.getByRole('button', { name: 'Recognise text' }).click();
    await until(async () => (await toasts()).length, 'a toast', 120_000);
    const [[title, body]] = await toasts();
    assert.equal(title, 'Text recognised on 3 pages');
    assert.match(body, /^\d+ words\. You can now search, select and copy them\.$/);
    const doc = await active();
    assert.equal(doc.undoLabel, 'Recognise text on 3 pages');
    // The words are found by the engine where the picture shows them.
    const hits = await hostCommand(session.base, 'find_text', { doc: doc.id, query: 'ELEVATION', matchCase: true, wholeWord: true, from: 0, count: 5 });
    assert.deepEqual(hits.hits.map((h) => h.page), [0, 1, 2]);
    // "NORTH ELEVATION" in Helvetica 28 pt on the baseline 640 points up: ELEVATION
    // starts 107 points right of 72, its capitals 20 points above the baseline.
    const [x, y] = hits.hits[0].rects[0];
    assert.ok(Math.abs(x - 179) < 6 && Math.abs(y - 182) < 6, `ELEVATION at ${hits.hits[0].rects[0]}`);
    const text = await hostCommand(session.base, 'page_text', { doc: doc.id, uid: doc.uids[0] });
    for (const word of KNOWN_WORDS) assert.ok(text.chars.includes(word), `${word} in ${JSON.stringify(text.chars)}`);
    // Recognising it again leaves one layer: still one hit a page.
    await session.act(() => window.__ostrane.setState({ toasts: [], dialog: 'ocr' }));
    await dialog.getByRole('checkbox').uncheck();
    await dialog.getByRole('button', { name: 'Recognise text' }).click();
    await until(async () => (await toasts()).length, 'a second toast', 120_000);
    const again = await hostCommand(session.base, 'find_text', { doc: doc.id, query: 'ELEVATION', matchCase: true, wholeWord: true, from: 0, count: 5 });
    assert.equal(again.total, 3);
  });

  test('Stop ends the run after the page being read and sends nothing', async () => {
    await session.act(() => window.__ostrane.setState({ toasts: [] }));
    await open(path.join(session.dir, 'long scan.pdf'));
    await session.act(() => window.__ostrane.setState({ dialog: 'ocr' }));
    const dialog = session.page.locator('.ocr-dialog');
    await dialog.getByRole('button', { name: 'Recognise text' }).click();
    await dialog.getByRole('button', { name: 'Stop' }).click();
    await until(async () => (await toasts()).length, 'a toast', 60_000);
    assert.deepEqual(await toasts(), [['Text recognition cancelled', 'Nothing was changed.']]);
    assert.equal((await active()).undoLabel, null);
  });

  test('the commands refuse a small box, a page that is not there and a closed document', async () => {
    const doc = await active();
    const refused = (cmd, args) => hostCommand(session.base, cmd, args).then((v) => assert.fail(`${cmd} answered ${JSON.stringify(v)}`), (e) => e);
    assert.equal(await refused('scan_region', { doc: doc.id, uid: doc.uids[0], area: [10, 10, 7.9, 20] }), 'Drag a bigger box around the text.');
    // The box is judged before the engine is asked: a closed document gives the same answer.
    assert.equal(await refused('scan_region', { doc: 4242, uid: 1, area: [10, 10, 7.9, 20] }), 'Drag a bigger box around the text.');
    assert.equal(await refused('scan_region', { doc: doc.id, uid: doc.uids[0], area: [700, 10, 50, 20] }), 'That box is outside the page.');
    assert.equal(await refused('ocr_page', { doc: doc.id, uid: 999, lang: null, skipIfText: true }), 'page not found');
    assert.equal(await refused('ocr_page', { doc: 4242, uid: 1, lang: null, skipIfText: true }), 'document is closed');
    const scan = await hostCommand(session.base, 'scan_region', { doc: doc.id, uid: doc.uids[0], area: [60, 120, 400, 50] });
    assert.deepEqual(Object.keys(scan), ['uid', 'area', 'lines', 'paper', 'ink']);
    assert.deepEqual(scan.lines.map((l) => l.text), ['DRAWING REVIEW']);
  });
});
