// The page-tool dialogs in Chromium against the real back end of
// `velmo-test`: the compress, crop and numbering dialogs lie inside their
// panel, at a wide window and at a narrow one, with nothing sticking out past
// the panel's edges and nothing to scroll sideways.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, startPageSession, writePdf } from './support.mjs';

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
        const fit = await panel.evaluate((el) => {
          const box = el.getBoundingClientRect();
          const outside = [];
          for (const child of el.querySelectorAll('*')) {
            const r = child.getBoundingClientRect();
            if (r.width === 0 && r.height === 0) continue;
            if (r.left < box.left - 0.5 || r.right > box.right + 0.5) {
              outside.push(`${child.tagName.toLowerCase()}.${child.className || ''} ${Math.round(r.left)}…${Math.round(r.right)}`);
            }
          }
          const content = el.firstElementChild;
          return {
            panel: [Math.round(box.left), Math.round(box.right)],
            window: window.innerWidth,
            scroll: [el.scrollWidth, el.clientWidth],
            content: [content.scrollWidth, content.clientWidth],
            outside,
          };
        });
        assert.ok(fit.panel[0] >= 0 && fit.panel[1] <= fit.window, `the panel ${fit.panel} lies in the window of ${fit.window}`);
        assert.ok(fit.scroll[0] <= fit.scroll[1], `the panel scrolls sideways: ${fit.scroll}`);
        assert.ok(fit.content[0] <= fit.content[1], `the dialog scrolls sideways: ${fit.content}`);
        assert.deepEqual(fit.outside, [], `boxes past the panel ${fit.panel}`);
        await act(() => window.__velmo.setState({ dialog: null }));
        await panel.waitFor({ state: 'detached' });
      });
    }
  }
});
