// The PDF editor's annotate tools in Chromium on the real engine (the test
// host): boxes too small to keep, every kind made with the pointer as the
// toolbar sets it, a callout dragged or clicked, a resized stamp that keeps
// its proportions, an own stamp named like a built-in one, a waiting
// picture placed where it is clicked, and text and a picture pasted into the
// window. What each gesture made is read back from the engine.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { annotating, pngOf, until } from './ostrane_annotating.mjs';
import { annotsByPage, hostCommand, near, startPageSession, writePdf } from './support.mjs';

/** Two pages: A4 upright and A4 turned a quarter, each with a line of words. */
function writeSheets(file) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>'];
  for (const [i, rotate] of [[0, 0], [1, 90]]) {
    const text = 'BT /F1 18 Tf 72 740 Td (Site plan revision C) Tj ET';
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]${rotate ? ` /Rotate ${rotate}` : ''} /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 7 0 R >> >> >>`,
      `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    );
  }
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  writePdf(file, objects);
}

let session;
let file;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-annotate-',
    viewport: { width: 1400, height: 1000 },
    prepare: (dir) => {
      writeSheets(path.join(dir, 'sheets.pdf'));
      writeFileSync(path.join(dir, 'wide.png'), pngOf(80, 40));
      writeFileSync(path.join(dir, 'signature.png'), pngOf(800, 400));
    },
  });
  file = path.join(session.dir, 'sheets.pdf');
});
after(() => session?.close());
afterEach(() => session.act(() => {
  const s = window.__ostrane.getState();
  s.docs.forEach((d) => window.__ostrane.actions.closeDoc(d.id, true));
  window.__ostrane.setState({ toasts: [] });
}));

const { activeDoc, openAnnotating, tool, pageOrigin, drag, click, listed, stepsAfter } = annotating(() => session, () => file);

describe('annotating with the pointer', () => {
  test('a box of 2 × 10 adds nothing; a real one marks the words in it', async () => {
    const d = await openAnnotating();
    await tool('Highlight');
    // The box way rather than selecting the text under the pointer.
    await session.page.keyboard.press('h');
    await drag([100, 100], [102, 110]);
    await new Promise((r) => setTimeout(r, 400));
    assert.equal((await listed(d.id, d.pages[0].uid)).length, 0);
    assert.deepEqual((await activeDoc()).steps, []);
    // Drawn the box way, a box over the line's words marks those words' line, not the box.
    await drag([70, 90], [300, 112]);
    await stepsAfter(d, 1);
    const [mark] = await listed(d.id, d.pages[0].uid);
    assert.equal(mark.kind, 'highlight');
    const text = await hostCommand(session.base, 'page_text', { doc: d.id, uid: d.pages[0].uid });
    const drawn = text.boxes.filter(([, , w, h]) => w > 0 || h > 0);
    const left = drawn[0][0];
    const right = Math.max(...drawn.map(([x, , w]) => x + w));
    assert.ok(Math.abs(mark.rect[0] - left) < 1.5 && Math.abs(mark.rect[0] + mark.rect[2] - right) < 1.5, JSON.stringify(mark.rect));
    // A 3 × 3 box around one letter's centre marks that letter's part of the line.
    const [x, y, w, h] = text.boxes[text.chars.indexOf('p')];
    await drag([x + w / 2 - 1.6, y + h / 2 - 1.6], [x + w / 2 + 1.6, y + h / 2 + 1.6]);
    await stepsAfter(d, 2);
    const small = (await listed(d.id, d.pages[0].uid)).find((a) => a.id !== mark.id);
    assert.deepEqual(JSON.parse(small.spec).rects, [[x, y, w, h]]);
    assert.equal(JSON.parse(small.spec).text, 'p');
  });

  test('every kind made with the pointer, on an upright and a turned page', async () => {
    const d = await openAnnotating();
    for (const n of [1, 2]) {
      await session.page.locator(`.page-box[data-page="${n}"]`).evaluate((el) => el.scrollIntoView({ block: 'start' }));
      await session.page.locator(`.page-box[data-page="${n}"] [data-testid=annot-layer]`).waitFor();
      const before = (await activeDoc()).steps.length;
      const made = [];
      const step = async (label, gesture) => {
        await gesture();
        made.push(label);
        await stepsAfter(d, before + made.length);
      };
      await tool('Underline');
      await step('underline', () => drag([60, 40], [200, 60], n));
      await tool('Strikethrough');
      await step('strikeout', () => drag([60, 70], [200, 90], n));
      await tool('Rectangle');
      await session.page.getByRole('combobox', { name: 'Line style' }).selectOption('dashed');
      await step('rect', () => drag([60, 120], [160, 180], n));
      await tool('Ellipse');
      await session.page.getByRole('combobox', { name: 'Line style' }).selectOption('solid');
      await step('ellipse', () => drag([200, 120], [300, 180], n));
      await tool('Arrow');
      await step('arrow', () => drag([340, 120], [440, 180], n));
      await tool('Line');
      await step('line', () => drag([340, 200], [440, 200], n));
      await tool('Draw');
      await step('ink', () => drag([60, 220], [160, 260], n));
      await tool('Tick');
      await step('tick', () => click([200, 240], n));
      await tool('Cross');
      await step('cross', () => click([240, 240], n));
      await tool("Today's date");
      await step('date', () => click([280, 240], n));
      await tool('Mark for redaction');
      await step('redact', () => drag([60, 300], [160, 320], n));
      await session.page.getByRole('button', { name: 'Stamp', exact: true }).click();
      await session.page.getByRole('button', { name: 'REVIEWED', exact: true }).click();
      await step('stamp', () => click([300, 320], n));
      await tool('Note');
      await step('note', async () => {
        await click([60, 360], n);
        await session.page.getByRole('textbox', { name: 'Note text' }).fill('Check this dimension');
        await session.page.getByRole('button', { name: 'Save note' }).click();
      });
      await tool('Text');
      await step('text', async () => {
        await click([200, 380], n);
        await session.page.getByRole('textbox', { name: 'Text', exact: true }).fill('Typed on the page');
        await session.page.keyboard.press('Enter');
      });
      await tool('Callout');
      await step('callout', async () => {
        await click([100, 460], n);
        await session.page.getByRole('textbox', { name: 'Text', exact: true }).fill('Leader here');
        await session.page.keyboard.press('Enter');
      });
      const list = await listed(d.id, d.pages[n - 1].uid);
      const kinds = list.map((a) => a.kind);
      for (const kind of ['underline', 'strikeout', 'ink', 'circle', 'note', 'stamp'])
        assert.ok(kinds.includes(kind), `page ${n}: ${kind} in ${kinds}`);
      assert.equal(list.length, made.length, `page ${n}: ${kinds}`);
      // Positions as shown: the ellipse's box where it was dragged, on either page.
      const ellipse = list.find((a) => a.kind === 'circle');
      assert.deepEqual(ellipse.rect.map(Math.round), [200, 120, 100, 60], `page ${n}`);
    }
  });

  test('a dragged callout keeps its tip at the press and its box at the release; a click puts the box 40 right and 36 up', async () => {
    const d = await openAnnotating();
    await tool('Callout');
    const near = (got, want, what) => assert.ok(Math.abs(got - want) < 1, `${what}: ${got}, not ${want}`);
    const typeAndKeep = async (text, count) => {
      await session.page.getByRole('textbox', { name: 'Text', exact: true }).fill(text);
      await session.page.keyboard.press('Enter');
      await stepsAfter(d, count);
      const list = await listed(d.id, d.pages[0].uid);
      return list.map((a) => JSON.parse(a.spec)).find((spec) => spec.text === text);
    };
    // Dragged by hand so the preview can be seen before the release.
    const [ox, oy] = await pageOrigin();
    const { mouse } = session.page;
    await mouse.move(ox + 120, oy + 500);
    await mouse.down();
    await mouse.move(ox + 190, oy + 460, { steps: 3 });
    await mouse.move(ox + 260, oy + 420, { steps: 3 });
    const preview = session.page.locator('.page-box[data-page="1"] [data-testid=callout-preview]');
    await preview.waitFor();
    const leader = await preview.locator('line').evaluate((l) => ['x1', 'y1', 'x2', 'y2'].map((k) => Number(l.getAttribute(k))));
    [120, 500, 260, 420].forEach((v, i) => near(leader[i], v, `leader ${i}`));
    const box = await preview.locator('rect').evaluate((r) => [r.getAttribute('width'), r.getAttribute('height'), r.getAttribute('stroke-dasharray')]);
    assert.deepEqual(box.slice(0, 2), ['90', '22']);
    assert.ok(box[2], 'the box is dashed');
    await mouse.up();
    assert.equal(await preview.count(), 0, 'the preview goes with the release');
    const dragged = await typeAndKeep('Dragged leader', 1);
    assert.equal(dragged.kind, 'callout');
    near(dragged.tip[0], 120, 'tip x');
    near(dragged.tip[1], 500, 'tip y');
    near(dragged.x, 260, 'box x');
    near(dragged.y, 420 - 0.6 * dragged.size, 'box y');
    // A press that moves less than 12 units is a click.
    await drag([100, 600], [106, 606]);
    const clicked = await typeAndKeep('Clicked leader', 2);
    near(clicked.tip[0], 100, 'tip x');
    near(clicked.tip[1], 600, 'tip y');
    near(clicked.x, 140, 'box x');
    near(clicked.y, 564 - 0.6 * clicked.size, 'box y');
  });

  test('a resized stamp keeps its proportions and sides of at least 6', async () => {
    const d = await openAnnotating();
    await session.page.getByRole('button', { name: 'Stamp', exact: true }).click();
    await session.page.getByRole('button', { name: 'APPROVED', exact: true }).click();
    await click([200, 200]);
    await stepsAfter(d, 1);
    const [stamp] = await listed(d.id, d.pages[0].uid);
    const [x, y, w, h] = stamp.rect;
    await tool('Select');
    await click([x + w / 2, y + h / 2]);
    const handle = session.page.locator('[data-handle=se]');
    await handle.waitFor();
    const at = await handle.boundingBox();
    await session.page.mouse.move(at.x + 4, at.y + 4);
    await session.page.mouse.down();
    await session.page.mouse.move(at.x + 4 + 80, at.y + 4 + 5, { steps: 4 });
    await session.page.mouse.up();
    await stepsAfter(d, 2);
    const [grown] = await listed(d.id, d.pages[0].uid);
    assert.ok(Math.abs(grown.rect[2] / grown.rect[3] - w / h) < 0.02, `${grown.rect} from ${stamp.rect}`);
    assert.ok(Math.abs(grown.rect[0] - x) < 0.5 && Math.abs(grown.rect[1] - y) < 0.5);
    // Shrunk far past nothing: the shorter side stops at 6.
    const now = await session.page.locator('[data-handle=se]').boundingBox();
    await session.page.mouse.move(now.x + 4, now.y + 4);
    await session.page.mouse.down();
    await session.page.mouse.move(now.x - 400, now.y - 400, { steps: 4 });
    await session.page.mouse.up();
    await stepsAfter(d, 3);
    const [small] = await listed(d.id, d.pages[0].uid);
    assert.ok(Math.min(small.rect[2], small.rect[3]) > 5.5, `${small.rect}`);
  });

  test("an own stamp may not take a built-in stamp's name", async () => {
    await openAnnotating();
    await session.page.getByRole('button', { name: 'Stamp', exact: true }).click();
    await session.page.getByRole('button', { name: 'Make your own stamp…' }).click();
    await session.page.getByRole('textbox', { name: 'Stamp name' }).fill('paid');
    assert.equal(await session.page.getByRole('alert').textContent(), "There's already a stamp with that name.");
    assert.ok(await session.page.getByRole('button', { name: 'Save and use' }).isDisabled());
    await session.page.getByRole('textbox', { name: 'Stamp name' }).fill('For review');
    assert.equal(await session.page.getByRole('alert').count(), 0);
    await session.page.getByRole('button', { name: 'Save and use' }).click();
    await until(async () => (await session.page.getByRole('button', { name: 'Stamp', exact: true }).textContent()) === 'For review', 'the stamp chosen');
  });

  test('a picture waits for the pointer and lands centred where it is clicked', async () => {
    const d = await openAnnotating();
    await session.page.getByLabel('Picture file').setInputFiles(path.join(session.dir, 'wide.png'));
    await until(async () => (await session.toastTitles()).includes('Click where the image should go'), 'the toast');
    await click([300, 400]);
    await stepsAfter(d, 1);
    const [picture] = await listed(d.id, d.pages[0].uid);
    assert.equal(picture.kind, 'stamp');
    // 80 × 40 px at 0.75 pt each: 60 × 30 points, centred on the click.
    assert.deepEqual(picture.rect.map((v) => Math.round(v)), [270, 385, 60, 30]);
  });

  test('a wide signature is placed at 112 × 56 and offered for the other page', async () => {
    const d = await openAnnotating();
    await session.page.getByRole('button', { name: 'Sign', exact: true }).click();
    await session.page.getByRole('tab', { name: 'Image' }).click();
    await session.page.getByLabel('Choose a photo or scan of your signature').setInputFiles(path.join(session.dir, 'signature.png'));
    await new Promise((r) => setTimeout(r, 300));
    await session.page.getByRole('button', { name: 'Place on page' }).click();
    await until(async () => (await session.toastTitles()).includes('Click where it should go'), 'the toast');
    await click([300, 300]);
    await stepsAfter(d, 1);
    const [signature] = await listed(d.id, d.pages[0].uid);
    assert.deepEqual(signature.rect.map((v) => Math.round(v * 10) / 10), [244, 272, 112, 56]);
    await until(async () => (await session.toastTitles()).includes('Signature placed'), 'the offer');
    await session.page.getByRole('button', { name: 'Every page' }).click();
    await stepsAfter(d, 2);
    assert.equal((await activeDoc()).undoLabel, 'Add to every page');
    assert.equal((await listed(d.id, d.pages[1].uid)).length, 1);
  });
});

describe('the tool row', () => {
  const TOOLS = ['Select', 'Highlight', 'Underline', 'Strikethrough', 'Note', 'Text', 'Callout', 'Draw', 'Rectangle',
    'Ellipse', 'Line', 'Arrow', 'Tick', 'Cross', "Today's date", 'Mark for redaction'];
  const painted = () => session.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

  test('choosing each tool, a stamp, or selecting a shape leaves the page pane where it is, wide or narrow', async () => {
    for (const width of [1400, 1000]) {
      await session.page.setViewportSize({ width, height: 1000 });
      const d = await openAnnotating();
      const pane = session.page.locator('.page-area');
      const place = async () => {
        await painted();
        const box = await pane.boundingBox();
        return [box.y, box.height];
      };
      const first = await place();
      const moved = [];
      const check = async (what) => {
        const now = await place();
        if (now[0] !== first[0] || now[1] !== first[1]) moved.push(`${what}: top ${now[0]}, height ${now[1]}`);
      };
      for (const label of TOOLS) {
        await tool(label);
        await check(label);
      }
      await session.page.getByRole('button', { name: 'Stamp', exact: true }).click();
      await session.page.getByRole('button', { name: 'REVIEWED', exact: true }).click();
      await check('a stamp');
      await tool('Rectangle');
      await drag([60, 120], [160, 180]);
      await stepsAfter(d, 1);
      await tool('Select');
      await click([60, 150]);
      await until(() => session.act(() => window.__ostrane.tools().selected !== null), 'the rectangle selected');
      await check('a selected rectangle');
      assert.deepEqual(moved, [], `at ${width} px the pane started at top ${first[0]}, height ${first[1]}`);
      await session.act(() => window.__ostrane.getState().docs.forEach((x) => window.__ostrane.actions.closeDoc(x.id, true)));
    }
    await session.page.setViewportSize({ width: 1400, height: 1000 });
  });
});

describe('pasting into the window', () => {
  test('pasted text becomes a text annotation at 48, 72 on the current page, kept when saved', async () => {
    const copy = path.join(session.dir, 'pasted text.pdf');
    copyFileSync(file, copy);
    const d = await openAnnotating(copy);
    const text = 'Check the grid  \r\nbefore Friday';
    await session.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: session.base });
    await session.act((t) => navigator.clipboard.writeText(t), `  ${text}\r\n`);
    await session.page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());
    await session.page.keyboard.press('Control+v');
    await stepsAfter(d, 1);
    const [note] = await listed(d.id, d.pages[0].uid);
    // Placed text is a stamp of this app's own, its text kept as the comment.
    assert.deepEqual([note.kind, note.ours], ['stamp', true]);
    assert.equal(note.contents, 'Check the grid  \nbefore Friday');
    const spec = JSON.parse(note.spec);
    assert.deepEqual([spec.kind, spec.x, spec.y, spec.text], ['text', 48, 72, 'Check the grid  \nbefore Friday']);
    assert.deepEqual(spec.color, [220, 38, 38]);
    near(note.rect[0], 48, 2, 'left');
    near(note.rect[1], 72, 2, 'top');
    assert.equal(await session.act(() => window.__ostrane.actions.save()), true);
    assert.deepEqual(annotsByPage(copy).map((page) => page.map((a) => a.subtype)), [['/Stamp'], []]);
    // The saved file, opened again, has the text and its description.
    const back = await hostCommand(session.base, 'open_pdf', { path: copy, password: null });
    const [reread] = await listed(back.id, back.pages[0].uid);
    await hostCommand(session.base, 'close_pdf', { doc: back.id });
    assert.deepEqual([reread.kind, reread.contents, JSON.parse(reread.spec)], ['stamp', note.contents, spec]);
  });

  test('a pasted picture waits for the pointer at three quarters of a point a pixel and lands where it is clicked', async () => {
    const d = await openAnnotating();
    await session.page.getByRole('button', { name: 'Highlight', exact: true }).click();
    const png = readFileSync(path.join(session.dir, 'wide.png')).toString('base64');
    await session.act((data) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([bytes], 'image.png', { type: 'image/png' }));
      dt.setData('text/plain', 'image.png');
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
    }, png);
    await until(async () => (await session.toastTitles()).includes('Click where the image should go'), 'the toast');
    const waiting = await session.act(() => {
      const t = window.__ostrane.tools();
      return t.pending && { w: t.pending.w, h: t.pending.h, label: t.pending.label, tool: t.tool, png: t.pending.png.slice(0, 8) };
    });
    // 80 × 40 px: 60 × 30 points, kept as a PNG.
    assert.deepEqual(waiting, { w: 60, h: 30, label: 'Image', tool: 'select', png: 'iVBORw0K' });
    await click([300, 400]);
    await stepsAfter(d, 1);
    const [picture] = await listed(d.id, d.pages[0].uid);
    assert.equal(picture.kind, 'stamp');
    assert.deepEqual(picture.rect.map((v) => Math.round(v)), [270, 385, 60, 30]);
  });
});
