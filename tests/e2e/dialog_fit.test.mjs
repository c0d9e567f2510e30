// The dialogs in Chromium against the real back end of `velmo-test`: the
// compress, crop and numbering dialogs lie inside their panel, at a wide
// window and at a narrow one, with nothing sticking out past the panel's
// edges and nothing to scroll sideways; and every dialog, at the window's
// usual size and at its smallest, keeps its content inside its box, scrolls
// when it is taller than the window, and names no Windows facility.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, startPageSession, writePdf } from './support.mjs';
import { DIALOG_IDS, assertFits, measureDialog } from './dialog_fit.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');

/** An A1 sheet with its boxes away from the origin, an A4 one and a 36 × 24 in one turned a quarter. */
function writeSet(file) {
  const pages = [
    '/MediaBox [100 200 2484 1884]',
    '/MediaBox [0 0 595 842]',
    '/MediaBox [0 0 2592 1728] /CropBox [36 36 2556 1692] /Rotate 90',
  ];
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', ''];
  const kids = [];
  for (const box of pages) {
    const content = '0 g 120 260 300 200 re f';
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(`<< /Type /Page /Parent 2 0 R ${box} /Contents ${objects.length + 2} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${kids.length} >>`;
  writePdf(file, objects);
}

// Each dialog, the panel's accessible name, and a control that shows once it has its content.
const DIALOGS = [
  { dialog: 'compress', name: /^Compress/, ready: (d) => d.locator('[data-figure="after"]') },
  { dialog: 'crop', name: 'Crop sheets', ready: (d) => d.getByRole('button', { name: 'Crop', exact: true }) },
  { dialog: 'labels', name: 'Number sheets', ready: (d) => d.getByTestId('labels-preview') },
];
const WINDOWS = [
  { width: 1400, height: 900 },
  { width: 420, height: 900 },
];

describe('page-tool dialogs fit their panel', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, page, act;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-dialog-fit-',
      prepare: (folder) => writeSet(path.join(folder, 'set.pdf')),
    });
    ({ page, act } = session);
    await openDrawingInPage(page, path.join(session.dir, 'set.pdf'));
  });

  after(() => session?.close());

  for (const size of WINDOWS) {
    for (const { dialog, name, ready } of DIALOGS) {
      it(`${dialog} at ${size.width} px`, async () => {
        await page.setViewportSize(size);
        await act((dialog) => window.__velmo.setState({ dialog, presetPages: null }), dialog);
        const panel = page.getByRole('dialog', { name });
        await ready(panel).first().waitFor();
        assertFits(await page.evaluate(measureDialog), `${dialog} at ${size.width} px`);
        const content = await panel.evaluate((el) => [el.firstElementChild.scrollWidth, el.firstElementChild.clientWidth]);
        assert.ok(content[0] <= content[1], `the dialog scrolls sideways: ${content}`);
        await act(() => window.__velmo.setState({ dialog: null }));
        await panel.waitFor({ state: 'detached' });
      });
    }
  }
});

describe('every dialog fits its box at 1,320 × 880 and at the smallest window', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, page, act;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-dialog-fit-all-',
      viewport: { width: 1320, height: 880 },
      prepare: (folder) => writeSet(path.join(folder, 'set.pdf')),
    });
    ({ page, act } = session);
    await openDrawingInPage(page, path.join(session.dir, 'set.pdf'));
  });

  after(() => session?.close());

  for (const size of [{ width: 1320, height: 880 }, { width: 500, height: 340 }]) {
    it(`at ${size.width} × ${size.height}`, async () => {
      await page.setViewportSize(size);
      const failures = [];
      for (const dialog of DIALOG_IDS) {
        await act((dialog) => window.__velmo.setState({ dialog, presetPages: null }), dialog);
        const panel = page.locator('[role="dialog"][aria-modal="true"], [role="alertdialog"][aria-modal="true"]');
        await panel.first().waitFor();
        // Content that comes from the back end (languages, previews) settles first.
        await page.waitForTimeout(300);
        try {
          assertFits(await page.evaluate(measureDialog), `${dialog} at ${size.width} × ${size.height}`);
        } catch (e) {
          failures.push(e.message.split('\n')[0]);
        }
        await act(() => window.__velmo.setState({ dialog: null }));
        await panel.first().waitFor({ state: 'detached' });
      }
      assert.deepEqual(failures, []);
    });
  }
});
