// Signing, stamps and form fields in the document view, in Chromium against
// the real back end of `velmo-test`, on a form of an A4 sheet and an A1 sheet
// turned a quarter: the pages of the document view show their form fields as
// controls and take a waiting signature where they are clicked; the five
// handwriting faces draw a typed name five ways and the chosen one is the
// picture the saved file holds; an open sheet menu takes Escape before the
// selected stamp does, so Ctrl+S saves afterwards.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { near, startPageSession } from './support.mjs';
import { writeFieldForm } from './forms_pdf.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');

const FACES = ['Dancing Script', 'Kaushan Script', 'DKG Handwriting', 'Breip', 'Femke Klaver'];
const factor = (w, h) => Math.min(5, Math.max(0.8, Math.hypot(w, h) / 1000));
const scaleOf = (w, h) => factor(w, h) / factor(595, 842);

/** Width and height in pixels of a Base64 PNG. */
const pngSize = (b64) => {
  const bytes = Buffer.from(b64, 'base64');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
};

/** The pixel sizes of the pictures in a PDF's page, as poppler extracts them. */
function picturesOf(file, pageNo) {
  const out = mkdtempSync(path.join(tmpdir(), 'velmo-pictures-'));
  try {
    execFileSync('pdfimages', ['-f', String(pageNo), '-l', String(pageNo), '-png', file, path.join(out, 'p')]);
    return readdirSync(out)
      .filter((f) => f.endsWith('.png'))
      .map((f) => {
        const head = execFileSync('head', ['-c', '24', path.join(out, f)]);
        return [head.readUInt32BE(16), head.readUInt32BE(20)];
      });
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

describe('signing, stamps and forms in the document view', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, page, act, form;
  const faces = {};

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-stamps-docview-',
      viewport: { width: 1320, height: 880 },
      prepare: (d) => {
        form = path.join(d, 'Form.pdf');
        writeFieldForm(form);
      },
    });
    ({ page, act } = session);
    await act((p) => window.__velmo.actions.openPath(p), form);
    await page.waitForFunction(() => window.__velmo.getState().docs[0]?.meta.load.state === 'ready');
    await act(() => {
      const { setState, actions, getState } = window.__velmo;
      setState({ mode: 'select', tool: 'select' });
      actions.setDocView(true, getState().docs[0].id);
    });
    await page.getByRole('region', { name: 'Form.pdf, document view' }).waitFor();
  });

  after(() => session?.close());

  const doc = () =>
    act(() => {
      const d = window.__velmo.getState().docs[0];
      return { id: d.id, uids: d.pages.map((p) => p.uid), sizes: d.pages.map((p) => [p.w, p.h]), zoom: d.dzoom.zoom, dirty: d.meta.dirty };
    });
  const pageBox = (i) => page.locator(`[data-testid="docview"] .docview-page[data-index="${i}"]`);
  /** The screen point of a page point on page i of the document view, the page scrolled into view. */
  const screenOf = async (i, [x, y]) => {
    // The toasts stack over the bottom of the pane; the clicks are for the page.
    await session.clearToasts();
    await pageBox(i).scrollIntoViewIfNeeded();
    const box = await pageBox(i).boundingBox();
    const { zoom } = await doc();
    return [box.x + x * zoom, box.y + y * zoom];
  };
  const stampsOf = async (i) => {
    const d = await doc();
    return act(([id, uid]) => window.__velmo.engine.listStamps(id, uid), [d.id, d.uids[i]]);
  };

  it("shows the A4 page's fields as controls over their boxes; typing in one fills it", async () => {
    const email = pageBox(0).getByRole('textbox', { name: 'Email address' });
    await email.waitFor();
    const { zoom } = await doc();
    const [box, field] = await Promise.all([pageBox(0).boundingBox(), email.boundingBox()]);
    // Email lies at [100 700 300 720] in PDF space on an 842-point-high page.
    near(field.x - box.x, 100 * zoom, 2, 'field left');
    near(field.y - box.y, (842 - 720) * zoom, 2, 'field top');
    near(field.width, 200 * zoom, 2, 'field width');
    assert.ok(await pageBox(0).getByRole('checkbox', { name: 'Agree' }).count(), 'the tick box has its control');
    await email.click();
    await page.keyboard.type('ana@example.com');
    await page.keyboard.press('Enter');
    await page.waitForFunction(async () => {
      const d = window.__velmo.getState().docs[0];
      const fields = await window.__velmo.engine.listFields(d.id, d.pages[0].uid);
      return fields.find((f) => f.name === 'Email')?.value === 'ana@example.com';
    });
  });

  it('draws a typed name in each of the five handwriting faces, each its own way', async () => {
    for (const face of FACES) {
      await act(() => window.__velmo.setState({ dialog: 'sign' }));
      const dialog = page.getByRole('dialog', { name: 'Add a signature' });
      await dialog.getByRole('tab', { name: 'Type' }).click();
      await dialog.getByLabel('Your name').fill('Ana Costa');
      const keep = dialog.getByRole('checkbox', { name: /^Save on this computer/ });
      if (await keep.isChecked()) await keep.uncheck();
      const choice = dialog.getByRole('radio', { name: face, exact: true });
      await choice.click();
      assert.equal(await choice.getAttribute('aria-checked'), 'true');
      await dialog.getByRole('button', { name: 'Place on page' }).click();
      await page.waitForFunction(() => window.__velmo.getState().placing?.label === 'Signature');
      faces[face] = await act(() => window.__velmo.getState().placing.png);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => window.__velmo.getState().placing === null);
    }
    const sizes = FACES.map((f) => pngSize(faces[f]).join('×'));
    assert.equal(new Set(FACES.map((f) => faces[f])).size, 5, `five different pictures: ${sizes}`);
    // The faces are really there: a name in a face of its own is not as wide as in the system's fallback.
    const fallback = await act(() => {
      const ctx = document.createElement('canvas').getContext('2d');
      ctx.font = '96px cursive';
      return ctx.measureText('Ana Costa').width;
    });
    const widths = await act((list) => list.map((f) => {
      const ctx = document.createElement('canvas').getContext('2d');
      ctx.font = `96px "${f}", cursive`;
      return ctx.measureText('Ana Costa').width;
    }), ['Dancing Script', 'Kaushan Script', 'DkgHandwriting', 'Breip', 'femkeklaver']);
    assert.ok(widths.every((w) => Math.abs(w - fallback) > 0.5), `widths ${widths} against the fallback's ${fallback}`);
  });

  it('places the waiting signature where the A1 page of the document view is clicked', async () => {
    await act(() => window.__velmo.setState({ dialog: 'sign' }));
    const dialog = page.getByRole('dialog', { name: 'Add a signature' });
    await dialog.getByRole('tab', { name: 'Type' }).click();
    await dialog.getByLabel('Your name').fill('Ana Costa');
    await dialog.getByRole('radio', { name: 'Kaushan Script', exact: true }).click();
    await dialog.getByRole('button', { name: 'Place on page' }).click();
    await page.waitForFunction(() => window.__velmo.getState().placing?.label === 'Signature');
    const placing = await act(() => window.__velmo.getState().placing);
    assert.equal(placing.png, faces['Kaushan Script'], 'the chosen face is the picture that waits');

    const at = [1500, 900];
    const [x, y] = await screenOf(1, at);
    await page.mouse.click(x, y);
    const list = await (async () => {
      for (let i = 0; i < 200; i++) {
        const l = await stampsOf(1);
        if (l.some((s) => s.label === 'Signature')) return l;
        await new Promise((r) => setTimeout(r, 50));
      }
      assert.fail('no signature was placed on the A1 page');
    })();
    const sig = list.find((s) => s.label === 'Signature');
    const [w, h] = (await doc()).sizes[1];
    assert.deepEqual([w, h], [2384, 1684]);
    near(sig.rect[2], 170 * scaleOf(w, h), 0.5, 'signature width');
    near(sig.rect[0] + sig.rect[2] / 2, at[0], 1, 'signature centre x');
    near(sig.rect[1] + sig.rect[3] / 2, at[1], 1, 'signature centre y');
    assert.deepEqual(await stampsOf(0), [], 'nothing on the other page');
    assert.equal(await act(() => window.__velmo.getState().docs[0].page), 1, 'the clicked page became current');
  });

  it('Escape closes an open sheet menu before it clears the selected stamp; Ctrl+S then saves the chosen face', async () => {
    const sig = (await stampsOf(1)).find((s) => s.label === 'Signature');
    const [x, y] = await screenOf(1, [sig.rect[0] + sig.rect[2] / 2, sig.rect[1] + sig.rect[3] / 2]);
    await page.mouse.click(x, y);
    await page.waitForFunction(() => window.__velmo.getState().stampSel !== null);
    await page.mouse.click(x + 200, y + 120, { button: 'right' });
    const menu = page.getByRole('menu', { name: /^Sheet/ });
    await menu.waitFor();

    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    assert.notEqual(await act(() => window.__velmo.getState().stampSel), null, 'the menu took the first Escape');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__velmo.getState().stampSel === null);

    assert.equal((await doc()).dirty, true);
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !window.__velmo.getState().docs[0].meta.dirty);
    // The saved file holds the signature as the Kaushan Script picture, not another face's.
    const saved = await act(() => window.__velmo.getState().docs[0].path);
    const pictures = picturesOf(saved, 2).map((s) => s.join('×'));
    assert.ok(pictures.includes(pngSize(faces['Kaushan Script']).join('×')), `pictures ${pictures}`);
    assert.ok(!pictures.includes(pngSize(faces['Dancing Script']).join('×')), 'not the default face');
  });
});
