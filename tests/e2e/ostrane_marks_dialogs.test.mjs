// The PDF editor's marks, crop and profile dialogs and form filling in
// Chromium against the real back end (the test host): what the dialogs send
// reaches the saved file, read back with poppler and qpdf.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { hostCommand, startPageSession, testApp, writeA4Lines, writePdf } from './support.mjs';

const stream = (content) => `<< /Length ${content.length} >>\nstream\n${content}\nendstream`;

/** `pages` A4 pages with a title each. */
const writeA4 = (file, pages) => writeA4Lines(file, pages, (n) => `Sheet ${n}`, 700);

/** An A4 application form with two empty text fields of its own. */
function writeApplication(file) {
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >> >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [5 0 R 6 0 R] /Contents 4 0 R >>',
    stream(''),
    '<< /Type /Annot /Subtype /Widget /FT /Tx /T (applicant_first_name) /Rect [100 700 300 720] /P 3 0 R /F 4 /DA (/Helv 12 Tf 0 g) >>',
    '<< /Type /Annot /Subtype /Widget /FT /Tx /T (reference) /Rect [100 650 300 670] /P 3 0 R /F 4 /DA (/Helv 12 Tf 0 g) >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
}

let session;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-marks-',
    prepare: (dir) => {
      writeA4(path.join(dir, 'sheets.pdf'), 3);
      writeApplication(path.join(dir, 'application.pdf'));
    },
  });
  session.page.on('pageerror', (e) => assert.fail(`page error: ${e.message}`));
});
after(() => session?.close());

const page = () => session.page;
const open = async (name) => {
  await session.act((file) => window.__ostrane.actions.openPath(file), path.join(session.dir, name));
  return session.act(() => window.__ostrane.getState().active);
};
const showDialog = (dialog) => session.act((d) => window.__ostrane.setState({ dialog: d }), dialog);
const saveCopy = async (doc, name) => {
  const dest = path.join(session.dir, name);
  await hostCommand(session.base, 'save_doc', { doc, dest, copy: true, lock: false });
  return dest;
};
const words = (file, n) => execFileSync('pdftotext', ['-f', String(n), '-l', String(n), '-layout', file, '-']).toString();
const toast = () => session.act(() => window.__ostrane.getState().toasts.map((t) => [t.title, t.body ?? null]).at(-1));

test('the marks dialog puts Bates numbers and a footer on the chosen pages, and undo takes them away', async () => {
  const doc = await open('sheets.pdf');
  await showDialog('marks');
  const dialog = page().locator('.marks-dialog');
  await dialog.getByLabel('HEADER Right').fill('{bates}');
  await dialog.getByPlaceholder('ABC').fill('ABC');
  await dialog.locator('label', { hasText: 'Digits' }).locator('input').fill('6');
  assert.equal(await dialog.locator('[data-example]').textContent(), 'e.g. ABC000001');
  await dialog.locator('.page-scope input[aria-label="Page ranges"]').fill('2-3');
  await dialog.getByRole('button', { name: 'Add to pages' }).click();
  await page().waitForFunction(() => window.__ostrane.getState().dialog === null);
  assert.deepEqual(await toast(), ['Header and footer added', null]);
  const file = await saveCopy(doc, 'sheets-marked.pdf');
  assert.doesNotMatch(words(file, 1), /ABC/);
  assert.match(words(file, 2), /ABC000001/);
  assert.match(words(file, 2), /Page 1 of 2/);
  assert.match(words(file, 3), /ABC000002/);
  assert.equal(await session.act(() => window.__ostrane.getState().docs[0].undoLabel), 'Add header and footer');
});

test('the watermark tab sends a text watermark and remembers it; the background tab a colour', async () => {
  const doc = await open('sheets.pdf');
  await showDialog('watermark');
  const dialog = page().locator('.marks-dialog');
  await dialog.getByLabel('Watermark text').fill('DRAFT COPY');
  await dialog.getByRole('button', { name: 'Add to pages' }).click();
  await page().waitForFunction(() => window.__ostrane.getState().dialog === null);
  assert.deepEqual(await toast(), ['Watermark added', null]);
  const file = await saveCopy(doc, 'sheets-watermark.pdf');
  // Turned 45°, the watermark is read in the order it was drawn.
  const drawn = (n) => execFileSync('pdftotext', ['-f', String(n), '-l', String(n), '-raw', file, '-']).toString();
  for (const n of [1, 2, 3]) assert.match(drawn(n).replace(/\s+/g, ''), /DRAFTCOPY/);
  const settings = await hostCommand(session.base, 'get_settings');
  assert.equal(settings.lastWatermark.text, 'DRAFT COPY');

  await showDialog('watermark');
  // The remembered watermark is laid over the defaults on opening.
  await page().waitForFunction(() => document.querySelector('.marks-dialog [aria-label="Watermark text"]')?.value === 'DRAFT COPY', null, { timeout: 5000 });
  await page().locator('.marks-dialog').getByRole('tab', { name: 'Background' }).click();
  await page().locator('.marks-dialog [aria-label="#ecfaf1"]').click();
  await page().locator('.marks-dialog').getByRole('button', { name: 'Add to pages' }).click();
  await page().waitForFunction(() => window.__ostrane.getState().dialog === null);
  assert.deepEqual(await toast(), ['Background added', null]);
  assert.equal(await session.act(() => window.__ostrane.getState().docs.find((d) => d.id === window.__ostrane.getState().active).undoLabel), 'Add page background');
});

test('the crop dialog refuses 150 mm on A4 and crops 10 mm through the engine', async () => {
  const doc = await open('sheets.pdf');
  await showDialog('crop');
  const dialog = page().locator('.crop-dialog');
  await dialog.locator('label', { hasText: 'Left (mm)' }).locator('input').fill('150');
  assert.equal(await dialog.getByRole('alert').textContent(), 'That would leave almost nothing of the page.');
  assert.equal(await dialog.getByRole('button', { name: 'Crop', exact: true }).isDisabled(), true);
  await dialog.locator('label', { hasText: 'Left (mm)' }).locator('input').fill('10');
  await dialog.getByRole('button', { name: 'Crop', exact: true }).click();
  await page().waitForFunction(() => window.__ostrane.getState().dialog === null);
  assert.deepEqual(await toast(), ['Pages cropped', 'Nothing is deleted: the hidden edges come back with Undo.']);
  const file = await saveCopy(doc, 'sheets-cropped.pdf');
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', '1', '-box', file]).toString();
  assert.match(info, /CropBox:\s+28\.35\s+28\.35\s+566\.65\s+813\.65/);
});

test('"Fill in my details" fills applicant_first_name from the profile kept encrypted', async () => {
  await showDialog('profile');
  const dialog = page().locator('.profile-dialog');
  await dialog.getByLabel('Full name').fill('Ada Lovelace');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await page().waitForFunction(() => window.__ostrane.getState().dialog === null);
  assert.deepEqual(await toast(), ['Details saved', 'Matching form fields now suggest them. Fill a whole form from the command menu.']);
  // The protected store holds no clear text of it.
  const stored = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const p = path.join(dir, name);
      if (statSync(p).isDirectory()) walk(p);
      else stored.push(readFileSync(p));
    }
  };
  walk(session.config);
  assert.ok(stored.every((bytes) => !bytes.includes('Lovelace')), 'the profile is stored in the clear');

  const doc = await open('application.pdf');
  await session.act(() => window.__ostrane.setState({ palette: true }));
  await page().locator('.palette input').fill('Fill in my details');
  await page().keyboard.press('Enter');
  await page().waitForFunction(() => window.__ostrane.getState().toasts.some((t) => t.title.startsWith('Filled')));
  assert.deepEqual(await toast(), ['Filled 1 field', 'Check them before you send the form.']);
  const file = await saveCopy(doc, 'application-filled.pdf');
  const fields = JSON.parse(execFileSync('qpdf', ['--json=1', '--json-key=acroform', file]).toString()).acroform.fields;
  assert.deepEqual(fields.map((f) => [f.fullname, f.value]), [['applicant_first_name', 'Ada'], ['reference', null]]);
});

test('a profile entry that fails its check is reported and fills nothing', async () => {
  const stored = path.join(session.config, testApp('ostrane').identifier, 'secure', 'profile.bin');
  const bytes = readFileSync(stored);
  bytes[bytes.length - 1] ^= 0xff;
  writeFileSync(stored, bytes);
  await page().reload();
  await page().waitForFunction(() => window.__ostrane?.getState().ready);
  const doc = await open('application.pdf');
  const before = await session.act(() => window.__ostrane.getState().docs.find((d) => d.id === window.__ostrane.getState().active).steps.length);
  await session.act(() => window.__ostrane.setState({ palette: true }));
  await page().locator('.palette input').fill('Fill in my details');
  await page().keyboard.press('Enter');
  await page().waitForFunction(() => window.__ostrane.getState().toasts.length > 0);
  // Data that fails authentication reads as another user's.
  assert.deepEqual(await toast(), ["That didn't work", 'this data belongs to another user account or computer']);
  const state = await hostCommand(session.base, 'doc_state', { doc });
  assert.equal(state.steps.length, before);
});
