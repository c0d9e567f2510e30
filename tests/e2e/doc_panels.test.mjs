// The bookmarks and attached-files tabs of the sheets rail and combining files,
// in Chromium against the real back end of `velmo-test`. The native open and
// save dialogs are answered by routing their requests; everything else is the
// back end's own work, and written files are read back with poppler.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { commandMissing, openDrawingInPage, startPageSession, writePdf as writeObjects } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = !existsSync(velmoTest) ? `no ${velmoTest}` : await commandMissing(buildDir, 'outline_tree');

/** A PDF of A4 pages with "Page n" on each; `#k` in the catalog and extra objects names extra object k. */
function writePdf(file, { pages = 1, catalog = '', extra = [] } = {}) {
  const objects = ['', '', '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const kids = [];
  for (let i = 1; i <= pages; i++) {
    const content = `BT /F1 40 Tf 100 300 Td (Page${i}) Tj ET`;
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] ` +
      `/Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length + 2} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  const first = objects.length + 1;
  const refs = (body) => body.replace(/#(\d+)/g, (_, n) => String(first + Number(n)));
  objects[0] = refs(`<< /Type /Catalog /Pages 2 0 R ${catalog} >>`);
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  for (const body of extra) objects.push(refs(body));
  writeObjects(file, objects);
  return file;
}

const NOTES = 'hello notes';

// Three pages (objects 4, 6 and 8): bookmarks Site (with Detail under it) and
// Notes, and one attached text file.
const outlined = (file) =>
  writePdf(file, {
    pages: 3,
    catalog: '/Outlines #0 0 R /Names << /EmbeddedFiles << /Names [(notes.txt) #4 0 R] >> >>',
    extra: [
      '<< /Type /Outlines /First #1 0 R /Last #3 0 R /Count 3 >>',
      '<< /Title (Site) /Parent #0 0 R /Next #3 0 R /First #2 0 R /Last #2 0 R /Count 1 /Dest [4 0 R /Fit] >>',
      '<< /Title (Detail) /Parent #1 0 R /Dest [6 0 R /Fit] >>',
      '<< /Title (Notes) /Parent #0 0 R /Prev #1 0 R /Dest [8 0 R /Fit] >>',
      '<< /Type /Filespec /F (notes.txt) /UF (notes.txt) /EF << /F #5 0 R >> >>',
      `<< /Type /EmbeddedFile /Length ${NOTES.length} >>\nstream\n${NOTES}\nendstream`,
    ],
  });

const pageCount = (file) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
const pageText = (file, n) =>
  execFileSync('pdftotext', ['-f', String(n), '-l', String(n), file, '-'], { encoding: 'utf8' }).trim();

describe('bookmarks, attached files and combining', { skip: skip ?? false }, () => {
  let session, dir, page, act;
  const fx = (name) => path.join(dir, name);

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-docpanels-',
      prepare: (folder) => {
        dir = folder;
        outlined(path.join(folder, 'Outlined.pdf'));
        writePdf(path.join(folder, 'Sheet 2.pdf'), { pages: 2 });
        writePdf(path.join(folder, 'Sheet 10.pdf'), { pages: 1 });
      },
    });
    ({ page, act } = session);
    await openDrawingInPage(page, fx('Outlined.pdf'));
  });

  after(() => session?.close());

  const rail = () => page.getByRole('complementary', { name: 'Sheets' });
  const current = () => act(() => window.__velmo.getState().docs.find((d) => d.id === window.__velmo.getState().active).page);
  const answerDialog = async (kind, answer) => {
    const match = (url) => decodeURIComponent(url.pathname).endsWith(`/ipc/plugin:dialog|${kind}`);
    await page.route(match, (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(answer) }));
    return () => page.unroute(match);
  };

  it('lists the file\'s bookmarks indented under their parents and goes to their sheets', async () => {
    const tabs = rail().getByRole('tablist', { name: 'Sheets, bookmarks or attached files' });
    await tabs.waitFor();
    assert.deepEqual(await tabs.getByRole('tab').allTextContents(), ['Sheets', 'Bookmarks', 'Attached files']);
    await tabs.getByRole('tab', { name: 'Bookmarks' }).click();
    const marks = rail().locator('.rail-bookmark');
    assert.deepEqual(await marks.allTextContents(), ['Site', 'Detail', 'Notes']);
    assert.deepEqual(await marks.evaluateAll((els) => els.map((e) => e.style.paddingLeft)), ['8px', '20px', '8px']);
    assert.equal(await rail().locator('.rail-count').textContent(), '3');
    await marks.filter({ hasText: 'Notes' }).click();
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      return s.docs.find((d) => d.id === s.active).page === 2;
    });
    assert.equal(await marks.filter({ hasText: 'Notes' }).getAttribute('aria-current'), 'true');
    assert.equal(await current(), 2);
  });

  it('moves a bookmark with its subtree in the editor and saves the new order to the back end', async () => {
    await rail().getByRole('button', { name: 'Edit bookmarks' }).click();
    const titles = rail().getByLabel('Bookmark title');
    await titles.first().waitFor();
    assert.deepEqual(await titles.evaluateAll((els) => els.map((e) => e.value)), ['Site', 'Detail', 'Notes']);
    await rail().getByRole('button', { name: 'Move down' }).first().click();
    assert.deepEqual(await titles.evaluateAll((els) => els.map((e) => e.value)), ['Notes', 'Site', 'Detail']);
    await rail().getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Bookmarks saved').waitFor();
    const docId = await act(() => window.__velmo.getState().active);
    const tree = await act((id) => window.__velmo.engine.outlineTree(id), docId);
    assert.deepEqual(tree.map((n) => [n.title, n.page, n.children.map((c) => c.title)]), [
      ['Notes', 2, []],
      ['Site', 0, ['Detail']],
    ]);
    assert.deepEqual(await rail().locator('.rail-bookmark').allTextContents(), ['Notes', 'Site', 'Detail']);
  });

  it('lists the attached file with its size and saves it where the save dialog says', async () => {
    await rail().getByRole('tab', { name: 'Attached files' }).click();
    const entry = rail().locator('.attachment');
    assert.deepEqual(await entry.locator('.attachment-name, .attachment-size').allTextContents(), ['notes.txt', '11 B']);
    assert.equal(await rail().getByRole('button', { name: 'Open notes.txt' }).count(), 1);
    assert.equal(await rail().getByRole('button', { name: 'Remove notes.txt' }).getAttribute('title'),
      'Remove it from the PDF (Undo brings it back)');
    const dest = fx('saved notes.txt');
    const done = await answerDialog('save', dest);
    await rail().getByRole('button', { name: 'Save notes.txt' }).click();
    await page.getByText('saved notes.txt', { exact: true }).waitFor();
    await done();
    assert.equal(readFileSync(dest, 'latin1'), NOTES);
  });

  it('combines two generated PDFs in the order chosen and opens the result', async () => {
    const dest = fx('Sheet 2 (combined).pdf');
    const doneOpen = await answerDialog('open', [fx('Sheet 2.pdf'), fx('Sheet 10.pdf')]);
    const doneSave = await answerDialog('save', dest);
    await act(() => window.__velmo.actions.combine());
    await page.getByText('2 files in Sheet 2 (combined).pdf.').waitFor();
    await doneOpen();
    await doneSave();
    assert.equal(pageCount(dest), 3);
    assert.deepEqual([1, 2, 3].map((n) => pageText(dest, n)), ['Page1', 'Page2', 'Page1']);
    const active = await act(() => {
      const s = window.__velmo.getState();
      return s.docs.find((d) => d.id === s.active);
    });
    assert.equal(active.path, dest);
    assert.equal(active.pages.length, 3);
  });
});
