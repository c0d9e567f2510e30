// The PDF editor's protection, file-size, properties and hidden-information
// dialogs in Chromium on the real back end (the test host): each change is
// made through its dialog, saved, and the saved file read back with qpdf and
// poppler.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { statSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import path from 'node:path';
import { hostCommand, startPageSession, writePdf } from './support.mjs';
import { closeEveryDoc, pageUntil } from './ostrane_page_steps.mjs';

/** An A4 page with a crop box off the origin, a web link, a link that starts a program, a note, a script run on opening, a bookmark and an XMP packet. */
function writeHidden(file) {
  const text = 'BT /F1 18 Tf 72 700 Td (Site report) Tj ET';
  const xmp = '<x:xmpmeta xmlns:x="adobe:ns:meta/">XmpMarker</x:xmpmeta>';
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R /OpenAction 6 0 R /Names << /JavaScript << /Names [(s) 6 0 R] >> >> /Outlines 7 0 R /PageMode /UseOutlines /Metadata 9 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /CropBox [20 30 575 812] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> /Annots [10 0 R 11 0 R 12 0 R] >>',
    `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    '<< /S /JavaScript /JS (OpenScript;) >>',
    '<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>',
    '<< /Title (OutlineTitle) /Parent 7 0 R /Dest [3 0 R /Fit] >>',
    `<< /Type /Metadata /Subtype /XML /Length ${xmp.length} >>\nstream\n${xmp}\nendstream`,
    '<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] /Border [0 0 0] /A << /S /URI /URI (https://example.com/kept) >> >>',
    '<< /Type /Annot /Subtype /Link /Rect [72 640 200 660] /Border [0 0 0] /A 13 0 R >>',
    '<< /Type /Annot /Subtype /Text /Rect [300 600 320 620] /Contents (StickyNote) /F 4 >>',
    '<< /S /Launch /F (calc.exe) >>',
  ]);
}

/** An A4 page showing a 400 × 400 picture of noise 100 points wide (288 dpi), which no lossless compression makes much smaller. */
function writePhoto(file) {
  let seed = 7;
  const noise = Buffer.alloc(400 * 400 * 3, 0);
  for (let i = 0; i < noise.length; i++) noise[i] = (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 24;
  const picture = deflateSync(noise).toString('latin1');
  const content = 'q 100 0 0 100 72 600 cm /Im1 Do Q';
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    `<< /Type /XObject /Subtype /Image /Width 400 /Height 400 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length ${picture.length} >>\nstream\n${picture}\nendstream`,
  ]);
}

let session;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-doc-dialogs-',
    viewport: { width: 1400, height: 900 },
    prepare: (dir) => {
      for (const name of ['hidden.pdf', 'protect.pdf', 'protect-again.pdf', 'details.pdf']) writeHidden(path.join(dir, name));
      writePhoto(path.join(dir, 'size.pdf'));
      // qpdf reads the password from its argument list here; it is a test file's.
      execFileSync('qpdf', ['--encrypt', 'letmein', 'owner-pw', '256', '--', path.join(dir, 'hidden.pdf'), path.join(dir, 'locked.pdf')]);
    },
  });
});
after(() => session?.close());
afterEach(() => closeEveryDoc(session, { toasts: [], dialog: null }));

const file = (name) => path.join(session.dir, name);
const open = (f, password) => session.act(([p, pw]) => window.__ostrane.actions.openPath(p, pw), [f, password]);
const show = (dialog) => session.act((d) => window.__ostrane.setState({ dialog: d }), dialog);
const saveActive = () => session.act(() => window.__ostrane.actions.save());
const until = (check, what, limitMs = 15_000) => pageUntil(check, what, limitMs);
const toastSeen = (title) => until(async () => (await session.toastTitles()).includes(title), `the toast "${title}"`);
/** What the saved file reaches, expanded and uncompressed, as qpdf writes it. */
const expanded = (f) => execFileSync('qpdf', ['--qdf', '--object-streams=disable', f, '-']).toString('latin1');

/** The open password "abcdef" typed twice, and restrictions with `owner` as their password. */
async function protectBoth(dialog, owner) {
  await dialog.getByLabel('Password', { exact: true }).fill('abcdef');
  await dialog.getByLabel('Type it again').fill('abcdef');
  await dialog.getByText('Restrict printing, copying and editing').click();
  await dialog.getByLabel('Permissions password').fill(owner);
}

describe('document dialogs on the real engine', () => {
  test('hidden information: the default choices leave web links and remove the rest of what nobody sees', async () => {
    const f = file('hidden.pdf');
    assert.match(expanded(f), /\/Launch/);
    await open(f);
    await show('sanitize');
    const dialog = session.page.getByRole('dialog', { name: 'Remove hidden information' });
    await dialog.getByText('Before you send a PDF outside').waitFor();
    assert.equal(await dialog.locator('[data-option=invisibleText] input').isChecked(), false);
    await dialog.getByRole('button', { name: 'Remove' }).click();
    await toastSeen('Hidden information removed');
    assert.equal(await session.act(() => window.__ostrane.getState().dialog), null);
    assert.equal(await saveActive(), true);
    const saved = expanded(f);
    for (const gone of ['/Launch', 'calc.exe', 'OpenScript', '/JavaScript', 'XmpMarker', 'StickyNote', 'OutlineTitle', '/UseOutlines'])
      assert.ok(!saved.includes(gone), `${gone} is still in the saved file`);
    assert.ok(saved.includes('https://example.com/kept'), 'the web link lost its address');
    assert.match(execFileSync('pdfinfo', ['-box', f]).toString(), /MediaBox:\s+20\.00\s+30\.00\s+575\.00\s+812\.00/);
  });

  test('hidden information: a protected file is refused in the dialog', async () => {
    await open(file('locked.pdf'), 'letmein');
    await show('sanitize');
    const dialog = session.page.getByRole('dialog', { name: 'Remove hidden information' });
    await dialog.getByText('This PDF has a password. Remove it first (Tools › Protect), then protect it again afterwards.').waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'Remove' }).isDisabled(), true);
  });

  test('protection: the same password twice is refused; the saved file opens only with its password and keeps the permissions', async () => {
    const f = file('protect.pdf');
    await open(f);
    await show('protect');
    const dialog = session.page.getByRole('dialog', { name: 'Protect this PDF' });
    await protectBoth(dialog, 'abcdef');
    assert.equal(await dialog.getByRole('alert').textContent(), 'Use a different permissions password from the open password.');
    assert.equal(await dialog.getByRole('button', { name: 'Protect', exact: true }).isDisabled(), true);
    await dialog.getByLabel('Permissions password').fill('owner-secret');
    await dialog.getByText('Allow copying text and images').click();
    await dialog.getByRole('button', { name: 'Protect', exact: true }).click();
    await toastSeen('Protection set');
    assert.equal(await saveActive(), true);

    const refused = spawnSync('pdfinfo', [f]);
    assert.notEqual(refused.status, 0, 'poppler opened the file without a password');
    const asUser = execFileSync('pdfinfo', ['-upw', 'abcdef', f]).toString();
    assert.match(asUser, /Encrypted:\s+yes \(print:yes copy:no change:no addNotes:yes algorithm:AES-256\)/);
    const asOwner = execFileSync('pdfinfo', ['-opw', 'owner-secret', f]).toString();
    assert.match(asOwner, /Encrypted:\s+yes/);
    assert.equal(spawnSync('pdfinfo', ['-upw', 'owner-wrong', f]).status === 0, false);
  });

  test('protection: opened again it shows what is pending but not the passwords, and removing it closes the dialog', async () => {
    const f = file('protect-again.pdf');
    await open(f);
    await show('protect');
    let dialog = session.page.getByRole('dialog', { name: 'Protect this PDF' });
    await protectBoth(dialog, 'owner-secret');
    await dialog.getByText('Allow printing').click();
    await dialog.getByRole('button', { name: 'Protect', exact: true }).click();
    await toastSeen('Protection set');
    const held = await session.act(() => JSON.stringify(window.__ostrane.getState().docs));
    assert.ok(!held.includes('abcdef') && !held.includes('owner-secret'), 'a password reached the page');

    await show('protect');
    dialog = session.page.getByRole('dialog', { name: 'Protect this PDF' });
    await dialog.getByText('New protection will apply when you save.').waitFor();
    const ticked = (name) => dialog.getByRole('checkbox', { name, exact: true }).isChecked();
    assert.equal(await ticked('Require a password to open'), true);
    assert.equal(await ticked('Restrict printing, copying and editing'), true);
    assert.equal(await ticked('Allow printing'), false);
    assert.equal(await ticked('Allow copying text and images'), true);
    assert.equal(await ticked('Allow other changes'), false);
    await dialog.getByText('The passwords are set. To change this protection, type them again.').waitFor();
    assert.equal(await dialog.getByLabel('Password', { exact: true }).inputValue(), '');
    assert.equal(await dialog.getByLabel('Permissions password').inputValue(), '');

    await dialog.getByRole('button', { name: 'Remove protection' }).click();
    await toastSeen('Protection will be removed');
    await until(async () => (await session.act(() => window.__ostrane.getState().dialog)) === null, 'the dialog closed');
    assert.equal(await saveActive(), true);
    assert.match(execFileSync('pdfinfo', [f]).toString(), /Encrypted:\s+no/);
  });

  test('properties: the details as read from the file, and new ones saved with it', async () => {
    const f = file('details.pdf');
    await open(f);
    await show('properties');
    const dialog = session.page.getByRole('dialog', { name: 'Document properties' });
    await dialog.getByText('PDF version').waitFor();
    const rows = await dialog.locator('dl.rows').textContent();
    assert.match(rows, /Pages1/);
    assert.match(rows, /Page size196 mm × 276 mm/);
    assert.match(rows, /SecurityNone/);
    assert.match(rows, /Title—/);
    await dialog.getByRole('button', { name: 'Edit details' }).click();
    await dialog.getByLabel('Title').fill('Site report, issue 2');
    await dialog.getByLabel('Author').fill('Zoë Ng');
    await dialog.getByRole('button', { name: 'Save details' }).click();
    await toastSeen('Details changed');
    await until(async () => /Site report, issue 2/.test(await dialog.locator('dl.rows').textContent()), 'the new title in the list');
    assert.equal(await saveActive(), true);
    const info = execFileSync('pdfinfo', [f]).toString();
    assert.match(info, /Title:\s+Site report, issue 2/);
    assert.match(info, /Author:\s+Zoë Ng/);
  });

  test('file size: the sizes are measured for each choice, and saving losslessly writes a file of the size foretold for fast web view', async () => {
    const f = file('size.pdf');
    await open(f);
    const doc = await session.act(() => window.__ostrane.getState().active);
    await show('optimize');
    const dialog = session.page.getByRole('dialog', { name: 'Reduce file size' });
    const shown = async () => Promise.all(['now', 'after'].map(async (box) => (await dialog.locator(`[data-size=${box}]`).innerText()).replace(/\s+/g, ' ').trim()));
    /** Waits for the sizes of a choice and checks they are the back end's own measurement of it. */
    const measured = async (linearize, shrink) => {
      const [now, after] = await hostCommand(session.base, 'optimize_preview', { doc, linearize, shrink });
      const kb = (bytes) => (bytes > 1_048_576 ? `${(bytes / 1_048_576).toFixed(2)} MB` : `${Math.max(1, Math.round(bytes / 1024))} KB`);
      const saving = after >= now ? 'Already compact' : `${Math.round(((now - after) / now) * 100)}% smaller`;
      const want = [`Now ${kb(now)}`, `After ${kb(after)} ${saving}`];
      await until(async () => JSON.stringify(await shown()) === JSON.stringify(want), `the sizes ${want}`);
      return [now, after];
    };
    const [now, lossless] = await measured(true, null);
    // The document as it is now, saved, is about the size of its file; noise hardly compresses.
    const size = statSync(f).size;
    assert.ok(Math.abs(now - size) < size * 0.02, `now ${now}, the file ${size} bytes`);
    assert.ok(lossless > now * 0.9, `lossless ${lossless} of ${now}`);
    await dialog.getByText('Screen and email').click();
    await dialog.getByLabel(/Fast web view/).uncheck();
    // Resampled to 150 dpi and stored as JPEG, the picture is a fraction of what it was.
    const [, screen] = await measured(false, { dpi: 150, quality: 75 });
    assert.ok(screen < now / 3, `screen ${screen} of ${now}`);
    await dialog.getByText('Keep pictures as they are').click();
    await dialog.getByLabel(/Fast web view/).check();
    const [, after] = await measured(true, null);
    assert.equal((await session.toastTitles()).includes("Couldn't measure"), false);
    await dialog.getByRole('button', { name: 'Optimise and save' }).click();
    await toastSeen('Saved');
    assert.match(execFileSync('qpdf', ['--check-linearization', f]).toString(), /no linearization errors/);
    const written = statSync(f).size;
    assert.ok(Math.abs(written - after) <= after * 0.05, `foretold ${after} bytes, written ${written}`);
    const state = await session.act(() => window.__ostrane.getState().docs[0].optimize);
    assert.deepEqual(state, { linearize: true });
    // The file is written: the document is clean, its tab without the dot, and the status bar shows the new size.
    const saved = await session.act((id) => window.__ostrane.getState().docs.find((d) => d.id === id), doc);
    assert.equal(saved.dirty, false, JSON.stringify({ steps: saved.steps, optimize: saved.optimize }));
    assert.equal(await session.page.locator('.tab.dirty').count(), 0);
    const sizeText = `${(written / 1_048_576).toFixed(1)} MB`;
    const shownSize = written >= 1_048_576 ? sizeText : `${Math.max(1, Math.round(written / 1024))} KB`;
    await until(async () => (await session.page.locator('footer.status').innerText()).includes(shownSize), `the status bar's ${shownSize}`);
  });
});
