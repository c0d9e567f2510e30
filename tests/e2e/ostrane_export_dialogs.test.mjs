// The editor's Save as and Print dialogs in Chromium against the real back
// end (the test host): picture and text exports read back from disk, and the
// print frame's page pictures at the chosen resolution.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { startPageSession, writePdf } from './support.mjs';

// An A4 page, a 36 × 24 in sheet and an A4 page turned a quarter, each with a line of text.
function writeSheets(file) {
  const boxes = ['/MediaBox [0 0 595 842]', '/MediaBox [0 0 2592 1728]', '/MediaBox [0 0 595 842] /Rotate 90'];
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  boxes.forEach((box, i) => {
    const text = `BT /F1 24 Tf 72 500 Td (Sheet ${i + 1}) Tj ET`;
    objects.push(`<< /Type /Page /Parent 2 0 R ${box} /Resources << /Font << /F1 3 0 R >> >> /Contents ${5 + 2 * i} 0 R >>`);
    objects.push(`<< /Length ${text.length} >>\nstream\n${text}\nendstream`);
  });
  writePdf(file, objects);
}

const pngSize = (file) => {
  const bytes = readFileSync(file);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
};

let session;
let file;
before(async () => {
  session = await startPageSession({ app: 'ostrane', prefix: 'ostrane-export-', prepare: (dir) => writeSheets(path.join(dir, 'Sheets.pdf')) });
  file = path.join(session.dir, 'Sheets.pdf');
  session.page.on('pageerror', (e) => assert.fail(`page error: ${e.message}`));
  await session.act((f) => window.__ostrane.actions.openPath(f), file);
  await session.page.waitForFunction(() => window.__ostrane.getState().docs.length === 1);
});
after(() => session?.close());

const answerDialog = async (kind, answer) => {
  const match = (url) => decodeURIComponent(url.pathname).endsWith(`/ipc/plugin:dialog|${kind}`);
  await session.page.route(match, (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(answer) }));
  return () => session.page.unroute(match);
};
const toasts = () => session.act(() => window.__ostrane.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]));
const dialog = (name) => session.page.getByRole('dialog', { name });

test('Save as writes PNG pictures of every page at the chosen resolution into the chosen folder', async () => {
  const dir = path.join(session.dir, 'pictures');
  const unroute = await answerDialog('open', dir);
  await session.act(() => window.__ostrane.setState({ dialog: 'export', toasts: [] }));
  await dialog('Save as').getByLabel('Images (PNG)').check();
  await dialog('Save as').getByLabel('Resolution').selectOption('72');
  await dialog('Save as').getByRole('button', { name: 'Save images…' }).click();
  await session.page.waitForFunction(() => window.__ostrane.getState().toasts.length > 0);
  await unroute();
  assert.deepEqual(await toasts(), [['success', '3 images exported', dir]]);
  assert.deepEqual(readdirSync(dir).sort(), ['Sheets p01.png', 'Sheets p02.png', 'Sheets p03.png']);
  assert.deepEqual(pngSize(path.join(dir, 'Sheets p01.png')), [595, 842]);
  assert.deepEqual(pngSize(path.join(dir, 'Sheets p02.png')), [2592, 1728]);
  assert.deepEqual(pngSize(path.join(dir, 'Sheets p03.png')), [842, 595], 'a turned page is exported as shown');
  assert.equal(await dialog('Save as').count(), 0);
});

test('Save as text writes the pages with form feeds, and a failure says why', async () => {
  const dest = path.join(session.dir, 'Sheets.txt');
  let unroute = await answerDialog('save', dest);
  await session.act(() => window.__ostrane.setState({ dialog: 'export', toasts: [] }));
  await dialog('Save as').getByLabel('Text').check();
  await dialog('Save as').getByRole('button', { name: 'Save text…' }).click();
  await session.page.waitForFunction(() => window.__ostrane.getState().toasts.length > 0);
  await unroute();
  assert.deepEqual(await toasts(), [['success', 'Text exported', dest]]);
  assert.equal(readFileSync(dest, 'utf8'), 'Sheet 1\n\fSheet 2\n\fSheet 3\n');

  unroute = await answerDialog('open', '/proc/self/no such folder');
  await session.act(() => window.__ostrane.setState({ dialog: 'export', toasts: [] }));
  await dialog('Save as').getByLabel('Images (JPEG)').check();
  await dialog('Save as').getByRole('button', { name: 'Save images…' }).click();
  await session.page.waitForFunction(() => window.__ostrane.getState().toasts.length > 0);
  await unroute();
  const [[kind, title]] = await toasts();
  assert.deepEqual([kind, title], ['error', 'Export stopped']);
  assert.equal(await session.act(() => window.__ostrane.getState().busy), null);
  assert.equal(existsSync('/proc/self/no such folder'), false);
});

test('Print draws each page at the chosen quality into a frame of page pictures', async () => {
  await session.act(() => {
    window.__printed = 0;
    const print = HTMLIFrameElement.prototype;
    const original = Object.getOwnPropertyDescriptor(print, 'contentWindow').get;
    Object.defineProperty(print, 'contentWindow', {
      configurable: true,
      get() {
        const win = original.call(this);
        if (win) win.print = () => { window.__printed += 1; };
        return win;
      },
    });
  });
  await session.act(() => window.__ostrane.setState({ dialog: 'print', toasts: [] }));
  await dialog('Print').getByLabel('Quality').selectOption('150');
  await dialog('Print').getByRole('button', { name: 'Continue' }).click();
  await session.page.waitForFunction(() => window.__printed === 1, null, { timeout: 60_000 });
  const pictures = await session.act(() =>
    [...document.querySelector('iframe[data-print="pages"]').contentDocument.images].map((img) => [img.naturalWidth, img.naturalHeight]));
  assert.deepEqual(pictures, [[1240, 1755], [5400, 3600], [1754, 1239]]);
  assert.equal(await session.act(() => window.__ostrane.getState().busy), null);
  assert.deepEqual(await toasts(), []);
});
