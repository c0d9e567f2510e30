// Form filling in Chromium against the real back end of `velmo-test`: the
// fields of a form (on an A4 sheet and an A1 sheet turned a quarter) show as
// controls over their boxes, typing and ticking fill them, the user's details
// fill matching ones; a flat form is made fillable from the page's offer and
// filled. pdftotext and qpdf read the values back from the saved files.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { near, sheetPointer, startPageSession } from './support.mjs';
import { displayRect, writeFieldForm, writeFlatForm } from './forms_pdf.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');

/** Field values by name as qpdf reads the file. */
function fieldValues(file) {
  const json = JSON.parse(execFileSync('qpdf', ['--json=1', '--json-key=acroform', file]));
  return Object.fromEntries(json.acroform.fields.map((f) => [f.fullname, f.value]));
}

describe('form filling against the real back end', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, page, act, dir, form, flat;
  const pointer = sheetPointer(() => page);

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-forms-',
      env: (d) => ({ VELMO_TEST_SAVE_PATH: path.join(d, 'Filled.pdf') }),
      prepare: (d) => {
        form = path.join(d, 'Form.pdf');
        flat = path.join(d, 'Flat.pdf');
        writeFieldForm(form);
        writeFlatForm(flat);
      },
    });
    ({ page, act, dir } = session);
  });

  after(() => session?.close());

  const open = async (file) => {
    await act((p) => window.__velmo.actions.openPath(p), file);
    await page.waitForFunction((p) => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return d?.path === p && d.view && d.meta.load.state === 'ready';
    }, file);
  };
  const active = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { id: d.id, uid: d.pages[d.page].uid, page: d.page, history: d.meta.history.length, path: d.path };
    });
  const fields = async () => {
    const d = await active();
    return act(([doc, uid]) => window.__velmo.engine.listFields(doc, uid), [d.id, d.uid]);
  };
  const waitField = async (name, test) => {
    for (let i = 0; i < 200; i++) {
      const f = (await fields()).find((x) => x.name === name);
      if (f && test(f)) return f;
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.fail(`${name} never changed: ${JSON.stringify(await fields())}`);
  };
  const lastToast = () => act(() => {
    const t = window.__velmo.getState().toasts.at(-1);
    return t && [t.title, t.body ?? null, t.action?.label ?? null];
  });
  /** The control's box on screen against the field's box in the page. */
  const assertOver = async (control, rect, what) => {
    const box = await control.boundingBox();
    const [x, y] = await pointer.screen([rect[0], rect[1]]);
    const [x2, y2] = await pointer.screen([rect[0] + rect[2], rect[1] + rect[3]]);
    near(box.x, x, 1.5, `${what} left`);
    near(box.y, y, 1.5, `${what} top`);
    near(box.x + box.width, x2, 1.5, `${what} right`);
    near(box.y + box.height, y2, 1.5, `${what} bottom`);
  };
  const save = async () => {
    await act(() => window.__velmo.actions.save());
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      return !s.docs.find((x) => x.id === s.active).meta.dirty;
    });
    return (await active()).path;
  };

  it('shows a control over each field of an A4 sheet, named by its label', async () => {
    await open(form);
    const email = page.getByRole('textbox', { name: 'Email address' });
    await email.waitFor();
    await assertOver(email, displayRect([0, 0, 595, 842], 0, [100, 700, 300, 720]), 'Email');
    await assertOver(page.getByRole('checkbox', { name: 'Agree' }), displayRect([0, 0, 595, 842], 0, [100, 650, 114, 664]), 'Agree');
    const notes = (await fields()).find((f) => f.name === 'Notes');
    assert.equal(notes.multiline, true);
    assert.equal(await page.locator('textarea[aria-label="Notes"]').count(), 1);
  });

  it('types into a field: one step when the focus leaves; Escape drops the typing', async () => {
    const steps = (await active()).history;
    const notes = page.locator('textarea[aria-label="Notes"]');
    await notes.click();
    await page.keyboard.type('Check the door schedule');
    await page.keyboard.press('Escape');
    assert.equal((await fields()).find((f) => f.name === 'Notes').value, '');
    assert.equal((await active()).history, steps);

    await notes.click();
    await page.keyboard.type('Check the door schedule');
    await page.getByRole('checkbox', { name: 'Agree' }).focus();
    await waitField('Notes', (f) => f.value === 'Check the door schedule');
    assert.equal((await active()).history, steps + 1);
  });

  it('ticks a box with a click and unticks it with another', async () => {
    const agree = page.getByRole('checkbox', { name: 'Agree' });
    await agree.click();
    await waitField('Agree', (f) => f.checked === true);
    await page.waitForFunction(() => document.querySelector('[role="checkbox"][aria-label="Agree"]')?.getAttribute('aria-checked') === 'true');
    await agree.click();
    await waitField('Agree', (f) => f.checked === false);
    await act(() => window.__velmo.actions.undo());
    await waitField('Agree', (f) => f.checked === true);
  });

  it('keeps my details and fills the matching empty field in one step', async () => {
    await act(() => window.__velmo.forms.fillMyDetails());
    assert.deepEqual(await lastToast(), ['Add your details first', 'They stay on this computer, encrypted for your user account.', null]);
    const dialog = page.getByRole('dialog', { name: 'My details for forms' });
    await dialog.waitFor();
    await dialog.getByLabel('Full name').fill('Ana Maria Costa');
    await dialog.getByLabel('Email').fill('ana@example.com');
    await dialog.getByLabel('Email').press('Enter');
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await lastToast())[0], 'Details saved');
    const stored = JSON.parse(await act(() => window.__velmo.engine.secureGet('profile')));
    assert.equal(stored.email, 'ana@example.com');

    const steps = (await active()).history;
    await act(() => window.__velmo.forms.fillMyDetails());
    assert.deepEqual(await lastToast(), ['Filled 1 field', 'Check them before you send the form.', 'Undo']);
    assert.equal((await active()).history, steps + 1);
    await waitField('Email', (f) => f.value === 'ana@example.com');
  });

  it('places the control of a field on the turned A1 sheet over its box and fills it', async () => {
    await act(() => window.__velmo.view.gotoPage(1));
    await page.waitForFunction(() => window.__velmo.getState().docs.find((d) => d.id === window.__velmo.getState().active).page === 1);
    const title = page.getByRole('textbox', { name: 'Drawing title' });
    await title.waitFor();
    const rect = displayRect([0, 0, 1684, 2384], 90, [200, 300, 500, 330]);
    const listed = (await fields()).find((f) => f.name === 'Drawing title');
    listed.rect.forEach((v, i) => near(v, rect[i], 0.5, `listed rect ${i}`));
    await assertOver(title, rect, 'Drawing title');
    await title.click();
    await page.keyboard.type('Level 2 plan');
    await page.keyboard.press('Enter');
    await waitField('Drawing title', (f) => f.value === 'Level 2 plan');
  });

  it('saves the values where pdftotext and qpdf read them', async () => {
    const saved = await save();
    assert.equal(path.dirname(saved), dir);
    execFileSync('qpdf', ['--check', saved]);
    const text = execFileSync('pdftotext', ['-layout', saved, '-'], { encoding: 'utf8' });
    for (const value of ['ana@example.com', 'Check the door schedule', 'Level 2 plan']) assert.ok(text.includes(value), `pdftotext shows ${value}:\n${text}`);
    const values = fieldValues(saved);
    assert.equal(values.Email, 'ana@example.com');
    assert.equal(values.Agree, '/Yes');
  });

  it('offers to make a flat form fillable, adds its fields and fills one', async () => {
    await open(flat);
    const offer = page.getByRole('status').filter({ hasText: "This form isn't fillable yet." });
    await offer.waitFor();
    const found = await act(() => window.__velmo.engine.findFields(window.__velmo.getState().active));
    assert.equal(await offer.locator('b').textContent(), String(found.length));
    assert.deepEqual(found.map((f) => f.check).sort(), [false, false, true, true]);
    const steps = (await active()).history;
    await offer.getByRole('button', { name: 'Make it fillable' }).click();
    await page.waitForFunction(() => window.__velmo.getState().toasts.some((t) => t.title === 'Added 4 fields'));
    assert.deepEqual(await lastToast(), ['Added 4 fields', '2 to type in and 2 to tick. Click one and type; Tab moves to the next.', 'Undo']);
    assert.equal((await active()).history, steps + 1);
    await offer.waitFor({ state: 'detached' });

    const added = await fields();
    assert.equal(added.length, 4);
    assert.ok(added.every((f) => f.name.startsWith('qz_field_')), added.map((f) => f.name).join());
    // Fields the app added are never filled from my details.
    await act(() => window.__velmo.forms.fillMyDetails());
    assert.equal((await lastToast())[0], 'No empty fields matched your details');

    const line = added.find((f) => f.kind === 'text' && f.rect[2] > 250);
    const control = page.getByRole('textbox', { name: line.label || line.name });
    await assertOver(control, line.rect, 'added field');
    await control.click();
    await page.keyboard.type('Ana Costa');
    await page.keyboard.press('Enter');
    await waitField(line.name, (f) => f.value === 'Ana Costa');
    const box = added.find((f) => f.kind === 'checkbox');
    await page.getByRole('checkbox', { name: box.label || box.name }).click();
    await waitField(box.name, (f) => f.checked);

    const saved = await save();
    const text = execFileSync('pdftotext', ['-layout', saved, '-'], { encoding: 'utf8' });
    assert.ok(text.includes('Ana Costa'), `pdftotext shows the typed name:\n${text}`);
  });
});
