// The PDF editor's signature dialog in Chromium on the real back end (the
// test host): a signature drawn on the pad is placed within its box and kept
// in the protected store, forgetting it empties the store, and a list an
// older version left in the settings file moves into the protected store.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { annotating, pngOf, until } from './ostrane_annotating.mjs';
import { hostCommand, startPageSession, writePdf } from './support.mjs';
import { closeEveryDoc } from './ostrane_page_steps.mjs';

const OLD_SIGNATURE = { png: pngOf(40, 20).toString('base64'), w: 112, h: 56, kind: 'signature' };

let session;
let file;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-signatures-',
    viewport: { width: 1400, height: 1000 },
    settings: { signatures: [OLD_SIGNATURE] },
    prepare: (dir) => {
      writePdf(path.join(dir, 'form.pdf'), [
        '<< /Type /Catalog /Pages 2 0 R >>',
        '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
        '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>',
        '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>',
      ]);
    },
  });
  file = path.join(session.dir, 'form.pdf');
});
after(() => session?.close());
afterEach(() => closeEveryDoc(session, { toasts: [], dialog: null }));

const { openAnnotating, click, listed, stepsAfter } = annotating(() => session, () => file);
const dialog = () => session.page.getByRole('dialog', { name: 'Add a signature' });
const savedList = async () => JSON.parse((await hostCommand(session.base, 'secure_get', { name: 'signatures' })) ?? 'null');
const openSign = async () => {
  await session.page.getByRole('button', { name: 'Sign', exact: true }).click();
  await dialog().waitFor();
};

describe('the signature dialog', () => {
  test('a list left in the settings moves into the protected store when the dialog opens', async () => {
    await openAnnotating();
    await openSign();
    await until(async () => (await dialog().getByTitle('Use this signature').count()) === 1, 'the saved signature');
    assert.deepEqual(await savedList(), [OLD_SIGNATURE]);
    // Gone from the settings file, whether the key is left as null or taken out.
    assert.equal((await hostCommand(session.base, 'get_settings')).signatures ?? null, null);
  });

  test('a drawn signature is placed within 170 × 56 and saved first; forgetting empties the store', async () => {
    const d = await openAnnotating();
    await openSign();
    const pad = await dialog().getByLabel('Signature pad').boundingBox();
    const { mouse } = session.page;
    await mouse.move(pad.x + 40, pad.y + 120);
    await mouse.down();
    for (let i = 1; i <= 20; i++) await mouse.move(pad.x + 40 + i * 15, pad.y + 120 - Math.sin(i / 3) * 40);
    await mouse.up();
    await dialog().getByRole('button', { name: 'Place on page' }).click();
    await until(async () => (await session.toastTitles()).includes('Click where it should go'), 'the toast');
    await click([300, 300]);
    await stepsAfter(d, 1);
    const [placed] = await listed(d.id, d.pages[0].uid);
    const [, , w, h] = placed.rect;
    assert.ok(w <= 170.05 && h <= 56.05 && (Math.abs(w - 170) < 0.05 || Math.abs(h - 56) < 0.05), `${placed.rect}`);

    const saved = await savedList();
    assert.equal(saved.length, 2);
    assert.deepEqual(saved[1], OLD_SIGNATURE);
    assert.equal(saved[0].kind, 'signature');
    assert.ok(Math.abs(saved[0].w - w) < 0.05 && Math.abs(saved[0].h - h) < 0.05);

    await openSign();
    const forget = dialog().getByRole('button', { name: 'Forget this' });
    await until(async () => (await forget.count()) === 2, 'two saved');
    await forget.first().click();
    await until(async () => (await forget.count()) === 1, 'one left');
    assert.deepEqual(await savedList(), [OLD_SIGNATURE]);
    await forget.first().click();
    await until(async () => (await forget.count()) === 0, 'none left');
    assert.equal(await savedList(), null);
  });

  test('a typed name asks for the name first, then is placed in the chosen handwriting face at the proportions of its picture', async () => {
    const d = await openAnnotating();
    await openSign();
    await dialog().getByRole('tab', { name: 'Type' }).click();
    await dialog().getByRole('button', { name: 'Place on page' }).click();
    await until(async () => (await session.toastTitles()).includes('Type your name first'), 'the refusal');
    await dialog().getByLabel('Your name').fill('Ada Byron');
    const faces = dialog().getByRole('button', { name: 'Ada Byron' });
    assert.equal(await faces.count(), 5);
    await faces.nth(1).click();
    await dialog().getByRole('button', { name: 'Place on page' }).click();
    await until(async () => (await session.toastTitles()).includes('Click where it should go'), 'the toast');
    await click([200, 400]);
    await stepsAfter(d, 1);
    const [placed] = await listed(d.id, d.pages[0].uid);
    const [, , w, h] = placed.rect;
    const [saved] = await savedList();
    assert.equal(saved.kind, 'signature');
    // The name is drawn 96 px high on a canvas 173 px high and cut to its ink, then placed within 170 x 56 at its proportions.
    const picture = await session.act((png) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve([img.width, img.height]);
      img.src = `data:image/png;base64,${png}`;
    }), saved.png);
    assert.ok(picture[1] > 60 && picture[1] < 173 && picture[0] > 3 * picture[1], `picture ${picture}`);
    assert.ok(Math.abs(w / h - picture[0] / picture[1]) < 0.02, `${placed.rect} for ${picture}`);
    assert.ok(w <= 170.05 && h <= 56.05, `${placed.rect}`);
  });
});
