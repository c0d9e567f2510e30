// Headers and footers in Chromium against the real back end of `velmo-test`:
// the marks dialog opened through the store adds the page-number footer, the
// sheet's picture gains the footer's ink at the bottom, the back end's page
// text holds it, and the toast's Undo takes it off again.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { commandMissing, openDrawingInPage, startPageSession, writeOnePagePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = !existsSync(velmoTest) ? `no ${velmoTest}` : await commandMissing(buildDir, 'edit_pages');

describe('headers and footers', { skip: skip ?? false }, () => {
  let session, page, act, file;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-marks-',
      prepare: (folder) => {
        file = path.join(folder, 'Level 3.pdf');
        // An A4 sheet with a dark block in its upper half only.
        writeOnePagePdf(file, [0, 0, 595, 842], '0 g 100 500 395 250 re f');
      },
    });
    ({ page, act } = session);
    await openDrawingInPage(page, file);
  });

  after(() => session?.close());

  /** The key of the sheet's main picture, once one is painted (the sheet is fitted before its picture comes). */
  const pictureKey = async () => {
    await page.waitForFunction(() => document.querySelector('canvas[data-kind="main"]')?.dataset.picture);
    return act(() => document.querySelector('canvas[data-kind="main"]').dataset.picture);
  };
  const waitForNewPicture = (was) =>
    page.waitForFunction((w) => {
      const key = document.querySelector('canvas[data-kind="main"]')?.dataset.picture;
      return key && key !== w;
    }, was);

  /** Dark pixels of the main canvas in its lowest tenth, where the footer goes. */
  const footerInk = () =>
    act(() => {
      const c = document.querySelector('canvas[data-kind="main"]');
      const g = c.getContext('2d');
      const top = Math.floor(c.height * 0.9);
      const data = g.getImageData(0, top, c.width, c.height - top).data;
      let dark = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] < 384) dark++;
      return dark;
    });

  const text = () =>
    act(() => {
      const s = window.__velmo.getState();
      return window.__velmo.engine.pageText(s.active, 0);
    });

  it('adds the footer through the dialog, shows it on the sheet and takes it off with Undo', async () => {
    // The sheet's first picture may still be on its way on a busy machine.
    await waitForNewPicture('');
    const before = await pictureKey();
    assert.ok(before, 'the sheet is drawn');
    const blank = await footerInk();

    await act(() => window.__velmo.setState({ dialog: 'marks' }));
    const dialog = page.getByRole('dialog', { name: 'Headers, footers, watermarks and backgrounds' });
    await dialog.waitFor();
    assert.equal(await dialog.getByLabel('Footer centre').inputValue(), 'Page {page} of {pages}');
    await dialog.getByLabel('Footer left').fill('{file}');
    await dialog.getByRole('button', { name: 'Add to pages' }).click();
    await page.getByText('Header and footer added').waitFor();
    assert.equal(await dialog.count(), 0, 'the dialog closed');

    await waitForNewPicture(before);
    const marked = await pictureKey();
    assert.ok((await footerInk()) > blank + 20, 'the footer shows at the bottom of the sheet');
    const shown = await text();
    assert.match(shown, /Page 1 of 1/);
    assert.match(shown, /Level 3\.pdf/);
    assert.equal(await act(() => window.__velmo.getState().docs[0].meta.undoLabel), 'Add header and footer');

    await act(() => window.__velmo.getState().toasts.find((t) => t.title === 'Header and footer added').action.run());
    await waitForNewPicture(marked);
    await page.waitForFunction(() => window.__velmo.getState().docs[0].meta.canRedo);
    assert.equal(await footerInk(), blank, 'Undo takes the footer off the sheet');
    assert.doesNotMatch(await text(), /Page 1 of 1/);
  });
});
