// The PDF editor's comments panel and the Annotate toolbar's colour and width
// controls in Chromium on the real engine (the test host): the panel lists
// the comments of two pages in page order, replies, resolves, deletes and
// filters them with every change read back from the engine; a colour picked
// from the drawn page and the width presets reach the next ink.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { annotating, pngOf, until } from './ostrane_annotating.mjs';
import { startPageSession, writePdf } from './support.mjs';
import { closeEveryDoc } from './ostrane_page_steps.mjs';

/** A filled square of `colour` at x 300–500, y 100–300 (from the bottom) of an A4 page. */
const GREEN = [0.2, 0.6, 0.3];
const greenSquare = `${GREEN.join(' ')} rg 300 100 200 200 re f`;

/**
 * Two A4 pages. Page 1: a rectangle comment by Ana dated with a +02'00'
 * offset, a redaction mark and an ellipse; page 2: a note by Bo. Page 1 also
 * carries a green square to pick a colour from.
 */
function writeCommented(file) {
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Annots [7 0 R 8 0 R 9 0 R] >>',
    `<< /Length ${greenSquare.length} >>\nstream\n${greenSquare}\nendstream`,
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R /Annots [10 0 R] >>',
    '<< /Length 0 >>\nstream\n\nendstream',
    "<< /Type /Annot /Subtype /Square /NM (sq1) /Rect [100 600 200 700] /C [0.2 0.4 0.9] /T (Ana) /M (D:20251215100000+02'00') /Contents (Check the dimension) >>",
    '<< /Type /Annot /Subtype /Redact /NM (red1) /Rect [300 760 400 780] >>',
    '<< /Type /Annot /Subtype /Circle /NM (ci1) /Rect [250 600 300 650] /C [1 0 0] /T (Ana) >>',
    '<< /Type /Annot /Subtype /Text /NM (tx1) /Rect [100 500 120 520] /C [1 0.8 0] /T (Bo) /M (D:20251201083000Z) /Contents (Second page note) >>',
  ]);
}

/** Two blank A4 pages without any annotation. */
function writeBlank(file) {
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>',
  ]);
}

let session;
let file;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-comments-',
    viewport: { width: 1500, height: 1000 },
    prepare: (dir) => {
      writeCommented(path.join(dir, 'commented.pdf'));
      writeBlank(path.join(dir, 'blank.pdf'));
      writeFileSync(path.join(dir, 'photo.png'), pngOf(4000, 3000));
    },
  });
  file = path.join(session.dir, 'commented.pdf');
});
after(() => session?.close());
afterEach(() => closeEveryDoc(session, { toasts: [] }));

const { activeDoc, openAnnotating, tool, drag, click, listed, stepsAfter } = annotating(() => session, () => file);

const panel = () => session.page.getByRole('complementary', { name: 'Comments' });
const items = () => panel().locator('.comment-item');
const item = (id) => panel().locator(`.comment-item[data-comment="${id}"]`);
const heads = () => items().evaluateAll((list) => list.map((li) => li.querySelector('.comment-head').textContent.replace(/\s+/g, ' ').trim()));
const annotById = async (d, page, id) => (await listed(d.id, d.pages[page].uid)).find((a) => a.id === id);
const inPage = (fn, ...args) => session.act(fn, ...args);

async function openWithPanel(f = file) {
  const d = await openAnnotating(f);
  await until(async () => (await items().count()) > 0 || (await panel().locator('.comments-empty').count()) > 0, 'the comments');
  return d;
}

describe('the comments panel', () => {
  test('lists the comments of both pages in page order, without redaction marks', async () => {
    await openWithPanel();
    assert.equal(await panel().locator('.comments-count').textContent(), '3');
    assert.deepEqual(await heads(), ['Rectangle · p. 1', 'Ellipse · p. 1', 'Note · p. 2']);
    assert.equal(await item('sq1').locator('.comment-contents').textContent(), 'Check the dimension');
    // The stored date is 10:00 at +02:00: the panel shows 08:00 UTC in the page's own zone.
    const expected = await inPage(() => {
      const when = new Intl.DateTimeFormat('en-AU', { day: 'numeric', month: 'short', hour: 'numeric', minute: '2-digit' });
      return [when.format(new Date('2025-12-15T08:00:00Z')), when.format(new Date('2025-12-01T08:30:00Z'))];
    });
    assert.equal(await item('sq1').locator('.comment-by').textContent(), `Ana · ${expected[0]}`);
    assert.equal(await item('tx1').locator('.comment-by').textContent(), `Bo · ${expected[1]}`);
  });

  test('a reply and resolving reach the engine and come back in the panel', async () => {
    const d = await openWithPanel();
    await item('sq1').getByRole('button', { name: 'Reply', exact: true }).click();
    await item('sq1').getByRole('textbox', { name: 'Reply' }).fill('Measured again: 2400');
    await item('sq1').getByRole('button', { name: 'Send' }).click();
    await stepsAfter(d, 1);
    const replied = await annotById(d, 0, 'sq1');
    const [reply] = JSON.parse(replied.replies);
    assert.equal(reply.text, 'Measured again: 2400');
    assert.ok(typeof reply.author === 'string' && reply.author.length > 0, JSON.stringify(reply));
    assert.ok(Math.abs(Date.parse(reply.date) - Date.now()) < 120_000, reply.date);
    await until(async () => (await item('sq1').locator('.comment-reply').count()) === 1, 'the reply shown');
    assert.match(await item('sq1').locator('.comment-reply').textContent(), /^Measured again: 2400/);

    await item('sq1').getByRole('button', { name: 'Resolve' }).click();
    await stepsAfter(d, 2);
    assert.equal((await annotById(d, 0, 'sq1')).status, 'Resolved');
    await until(async () => (await item('sq1').locator('.comment-badge').count()) === 1, 'the Resolved badge');
    assert.equal(await item('sq1').locator('.comment-badge').textContent(), 'Resolved');
    await item('sq1').getByRole('button', { name: 'Reopen' }).click();
    await stepsAfter(d, 3);
    assert.equal((await annotById(d, 0, 'sq1')).status, undefined);
    // The earlier reply stays when the status changes.
    assert.equal(JSON.parse((await annotById(d, 0, 'sq1')).replies).length, 1);
  });

  test('Escape closes a reply without sending it', async () => {
    const d = await openWithPanel();
    await item('tx1').getByRole('button', { name: 'Reply', exact: true }).click();
    await item('tx1').getByRole('textbox', { name: 'Reply' }).fill('Not this');
    await session.page.keyboard.press('Escape');
    assert.equal(await item('tx1').getByRole('textbox', { name: 'Reply' }).count(), 0);
    assert.deepEqual((await activeDoc()).steps, []);
    assert.equal((await annotById(d, 1, 'tx1')).replies, undefined);
  });

  test('deleting a comment removes it from the page and the panel', async () => {
    const d = await openWithPanel();
    await item('ci1').getByRole('button', { name: 'Delete comment' }).click();
    await stepsAfter(d, 1);
    assert.equal(await annotById(d, 0, 'ci1'), undefined);
    await until(async () => (await items().count()) === 2, 'two left');
    assert.deepEqual(await heads(), ['Rectangle · p. 1', 'Note · p. 2']);
    assert.equal(await panel().locator('.comments-count').textContent(), '2');
  });

  test('the filter and the status switch', async () => {
    const d = await openWithPanel();
    const filterBox = panel().getByRole('textbox', { name: 'Filter comments' });
    await filterBox.fill('DIMENSION');
    assert.deepEqual(await heads(), ['Rectangle · p. 1']);
    await filterBox.fill('drawing');
    assert.equal(await items().count(), 0);
    assert.equal(await panel().locator('.comments-empty').textContent(), 'No comments match.');
    await filterBox.fill('bo');
    assert.deepEqual(await heads(), ['Note · p. 2']);
    await filterBox.fill('');
    await item('tx1').getByRole('button', { name: 'Resolve' }).click();
    await stepsAfter(d, 1);
    await until(async () => (await item('tx1').locator('.comment-badge').count()) === 1, 'resolved');
    await panel().getByRole('radio', { name: 'Resolved' }).click();
    assert.deepEqual(await heads(), ['Note · p. 2 Resolved']);
    await panel().getByRole('radio', { name: 'Open' }).click();
    assert.deepEqual(await heads(), ['Rectangle · p. 1', 'Ellipse · p. 1']);
  });

  test('a document without comments says so, and the toolbar button hides the panel', async () => {
    await openWithPanel(path.join(session.dir, 'blank.pdf'));
    assert.equal(await panel().locator('.comments-empty').textContent(), 'No comments yet. Pick a tool above and mark up the page.');
    assert.equal(await panel().locator('.comments-count').textContent(), '0');
    await session.page.getByRole('button', { name: 'Comments', exact: true }).click();
    assert.equal(await panel().count(), 0);
    await session.page.getByRole('button', { name: 'Comments', exact: true }).click();
    await panel().waitFor();
  });

  test('clicking a comment selects it on its page', async () => {
    await openWithPanel();
    await item('tx1').click();
    const selected = session.page.locator('.page-box[data-page="2"] .annot-selected');
    await selected.waitFor();
    const box = await selected.boundingBox();
    const view = session.page.viewportSize();
    assert.ok(box.y >= 0 && box.y < view.height, `the note is shown: ${JSON.stringify(box)}`);
    assert.equal(await session.page.locator('.page-box[data-page="1"] .annot-selected').count(), 0);
  });
});

describe('colours and widths of the toolbar', () => {
  const colourMenu = () => session.page.getByRole('menu', { name: 'Colours' });
  const openColours = () => session.page.getByRole('button', { name: 'Colour', exact: true }).click();
  const chip = () => session.page.getByRole('status').filter({ hasText: 'Click the page to pick a colour · Esc to cancel' });

  async function lastInk(d, before) {
    await stepsAfter(d, before + 1);
    const inks = (await listed(d.id, d.pages[0].uid)).filter((a) => a.kind === 'ink');
    return JSON.parse(inks.at(-1).spec);
  }

  test('a colour picked from the drawn page draws the next ink', async () => {
    const d = await openAnnotating();
    await tool('Draw');
    await openColours();
    await colourMenu().getByRole('button', { name: 'Pick from page' }).click();
    await chip().waitFor();
    // Escape cancels picking and leaves the colour alone.
    await session.page.keyboard.press('Escape');
    assert.equal(await chip().count(), 0);
    await openColours();
    await colourMenu().getByRole('button', { name: 'Pick from page' }).click();
    await chip().waitFor();
    // The middle of the green square: x 400, y 842 − 200 from the top.
    await click([400, 642]);
    assert.equal(await chip().count(), 0);
    assert.deepEqual((await activeDoc()).steps, [], 'picking adds nothing');
    await drag([60, 60], [200, 120]);
    const spec = await lastInk(d, 0);
    GREEN.forEach((v, i) => assert.ok(Math.abs(spec.color[i] - v * 255) <= 1.5, `${spec.color}`));
    // The picked colour heads the recent row.
    await openColours();
    const recent = colourMenu().getByLabel('Recent colours').locator('button');
    assert.equal(await recent.count(), 1);
    assert.equal(await recent.first().getAttribute('aria-label'), `Recent rgb(${spec.color.join(',')})`);
    // Picking a white spot of the page gives white.
    await colourMenu().getByRole('button', { name: 'Pick from page' }).click();
    await click([100, 300]);
    await drag([60, 160], [200, 220]);
    assert.deepEqual((await lastInk(d, 1)).color, [255, 255, 255]);
  });

  test('the width presets and the slider set the width of the next ink', async () => {
    const d = await openAnnotating();
    await tool('Draw');
    const widths = session.page.getByRole('group', { name: 'Width' });
    let made = 0;
    for (const [name, width] of [['Thick', 5], ['Thin', 1], ['Medium', 2.5]]) {
      await widths.getByRole('button', { name, exact: true }).click();
      assert.equal(await widths.getByRole('button', { name, exact: true }).getAttribute('title'), `${name} (${width} pt)`);
      await drag([60, 60 + made * 40], [200, 80 + made * 40]);
      assert.equal((await lastInk(d, made)).width, width, name);
      made++;
    }
    await widths.getByRole('slider', { name: 'Line width' }).fill('7.5');
    assert.equal(await widths.locator('.annot-value').textContent(), '7.5 pt');
    await drag([60, 300], [200, 320]);
    assert.equal((await lastInk(d, made)).width, 7.5);
  });

  test("the opacity of a selected annotation changes once it is let go", async () => {
    const d = await openAnnotating();
    await tool('Select');
    await click([150, 192]);
    const slider = session.page.getByRole('toolbar', { name: 'Annotate tools' }).getByRole('slider');
    await slider.waitFor();
    assert.equal(await slider.inputValue(), '1');
    assert.equal(await slider.locator('..').getAttribute('title'), 'Opacity of the selected comment');
    await slider.focus();
    await session.page.keyboard.press('ArrowLeft');
    await session.page.keyboard.press('ArrowLeft');
    await stepsAfter(d, 1);
    await until(async () => (await activeDoc()).steps.length >= 2, 'two key releases, two changes');
    const square = await annotById(d, 0, 'sq1');
    assert.ok(Math.abs(square.opacity - 0.9) < 0.01, `${square.opacity}`);
    assert.deepEqual((await activeDoc()).steps.length, 2);
  });
});

describe('placing a picture from the toolbar', () => {
  test('"Place an image" opens the picker; a 4000 × 3000 picture lands 240 × 180 where it is clicked', async () => {
    const d = await openAnnotating();
    const [chooser] = await Promise.all([session.page.waitForEvent('filechooser'), session.page.getByRole('button', { name: 'Place an image' }).click()]);
    await chooser.setFiles(path.join(session.dir, 'photo.png'));
    await until(async () => (await session.toastTitles()).includes('Click where the image should go'), 'the toast');
    assert.equal(await inPage(() => window.__ostrane.getState().dialog), null);
    await click([300, 400]);
    await stepsAfter(d, 1);
    const picture = (await listed(d.id, d.pages[0].uid)).find((a) => a.kind === 'stamp');
    assert.deepEqual(picture.rect.map((v) => Math.round(v)), [180, 310, 240, 180]);
  });

  test('cancelling the picker ends the dialog', async () => {
    await openAnnotating();
    await Promise.all([session.page.waitForEvent('filechooser'), session.page.getByRole('button', { name: 'Place an image' }).click()]);
    assert.equal(await inPage(() => window.__ostrane.getState().dialog), 'image');
    // What the browser tells the page when its picker is closed without a file.
    await session.page.getByLabel('Picture file').dispatchEvent('cancel');
    await until(async () => (await inPage(() => window.__ostrane.getState().dialog)) === null, 'the dialog ended');
    assert.equal(await session.page.getByRole('dialog', { name: 'Not available yet' }).count(), 0);
  });
});
