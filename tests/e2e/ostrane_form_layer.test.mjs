// The PDF editor's form layer on its real engine (the test host) in Chromium:
// typing in a text field and tabbing out writes the field once, Escape writes
// nothing, a tick box turns over, a list choice is kept, the saved profile is
// suggested, the saved file holds the values; and the banner offers to make a
// short flat form fillable, turning its lines and boxes into fields.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { APPLICATION, writeApplicationForm, writeFlatPages } from './ostrane_form_fixtures.mjs';
import { hostCommand, startPageSession } from './support.mjs';
import { closeEveryDoc, pageUntil } from './ostrane_page_steps.mjs';

let session;
/** The edits the page sent, in order. */
const sent = [];
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-form-layer-',
    viewport: { width: 1400, height: 1000 },
    prepare: (dir) => {
      writeApplicationForm(path.join(dir, 'application.pdf'));
      writeFlatPages(path.join(dir, 'flat.pdf'), 1);
      writeFlatPages(path.join(dir, 'long.pdf'), 40);
    },
  });
  session.page.on('request', (r) => {
    if (r.url().endsWith('/ipc/edit_doc')) sent.push(r.postDataJSON().edit);
    if (r.url().endsWith('/ipc/find_fields')) sent.push({ kind: 'find_fields', doc: r.postDataJSON().doc });
  });
});
after(() => session?.close());
afterEach(() => closeEveryDoc(session, { toasts: [], mode: 'read', find: false, dialog: null }));

const until = (check, what, limitMs = 10_000) => pageUntil(check, what, limitMs);
const activeDoc = () => session.act(() => {
  const s = window.__ostrane.getState();
  return s.docs.find((d) => d.id === s.active) ?? null;
});
const toasts = () => session.act(() => window.__ostrane.getState().toasts.map((t) => [t.title, t.body ?? null, t.action?.label ?? null]));
const fieldsOf = (doc) => hostCommand(session.base, 'list_fields', { doc: doc.id, uid: doc.pages[0].uid });
const fieldNamed = async (doc, name) => (await fieldsOf(doc)).find((f) => f.name === name);
const setFieldsSent = () => sent.filter((e) => e.kind === 'setField');
const control = (label) => session.page.locator(`.form-field [aria-label="${label}"]`);
/** The placed box around the control labelled `label`. */
const fieldBox = (label) => session.page.locator('.form-field', { has: session.page.locator(`[aria-label="${label}"]`) });

/** Opens a fresh copy of fixture `source` at zoom 1 in the Read mode; resolves with its record once `controls` are drawn. */
async function openCopy(source, name, controls) {
  const file = path.join(session.dir, name);
  execFileSync('cp', [path.join(session.dir, source), file]);
  await session.act((f) => window.__ostrane.actions.openPath(f), file);
  await session.act(() => window.__ostrane.setState((s) => ({ mode: 'read', docs: s.docs.map((d) => ({ ...d, zoom: 1, fit: null })) })));
  if (controls) await until(async () => (await session.page.$$('.form-field')).length === controls, `${controls} form controls drawn`);
  return { file, doc: await activeDoc() };
}

describe('filling the fields of a form', () => {
  test('controls cover the fields that can be filled, at the zoom, with their labels', async () => {
    const { doc } = await openCopy('application.pdf', 'look.pdf', 7);
    // The read-only field gets no control.
    assert.equal(await session.page.locator('.form-field [aria-label="Office use"]').count(), 0);
    await session.act((id) => window.__ostrane.setState((s) => ({ docs: s.docs.map((d) => (d.id === id ? { ...d, zoom: 2 } : d)) })), doc.id);
    const layer = await session.page.locator('.page-box .form-layer').boundingBox();
    const email = await fieldBox('Email address').boundingBox();
    const [x, y, w, h] = APPLICATION.email.rect;
    assert.deepEqual([email.x - layer.x, email.y - layer.y, email.width, email.height].map(Math.round), [x * 2, y * 2, w * 2, h * 2]);
    // 20 pt × 0.62 at zoom 2.
    assert.equal(await control('Email address').evaluate((e) => getComputedStyle(e).fontSize), '24.8px');
    const sign = control('Sign: Applicant signature');
    assert.equal(await sign.textContent(), 'Sign here');
    assert.equal(await sign.getAttribute('title'), 'Click to sign');
    assert.match(await fieldBox('Reference').getAttribute('class'), /required/);
    await sign.click();
    assert.equal(await session.act(() => window.__ostrane.getState().dialog), 'sign');
  });

  test('typing and tabbing out writes the field once; Escape writes nothing', async () => {
    const { doc } = await openCopy('application.pdf', 'typed.pdf', 7);
    const before = setFieldsSent().length;
    await control('Email address').click();
    await session.page.keyboard.type('ada@example.com');
    await session.page.keyboard.press('Tab');
    await until(async () => (await fieldNamed(doc, 'Email')).value === 'ada@example.com', 'the typed e-mail is in the document');
    // The page's request events reach this process on their own channel, after the back end may have answered.
    await until(async () => setFieldsSent().length > before, 'the edit seen leaving the page');
    const written = setFieldsSent().slice(before);
    assert.equal(written.length, 1);
    assert.deepEqual(written[0], { kind: 'setField', uid: doc.pages[0].uid, index: 1, value: { kind: 'text', value: 'ada@example.com' } });
    assert.equal((await activeDoc()).canUndo, true);

    await control('First name').click();
    await session.page.keyboard.type('Zed');
    await session.page.keyboard.press('Escape');
    // Leaving another box sends its own edit only, so the abandoned one would show before it.
    await control('Reference').click();
    await session.page.keyboard.type('R-7');
    await session.page.keyboard.press('Enter');
    await until(async () => (await fieldNamed(doc, 'Reference')).value === 'R-7', 'Enter commits the reference');
    await until(async () => setFieldsSent().length > before + 1, 'the reference edit seen leaving the page');
    assert.deepEqual(setFieldsSent().slice(before + 1).map((e) => e.index), [5]);
    assert.equal((await fieldNamed(doc, 'applicant_first_name')).value, '');
    assert.equal(await control('First name').inputValue(), '');
  });

  test('a tick box turns over and a list keeps the chosen option; the saved file holds the values', async () => {
    const { doc, file } = await openCopy('application.pdf', 'ticked.pdf', 7);
    await control('I agree').click();
    await until(async () => (await fieldNamed(doc, 'Agree')).checked, 'the box is ticked');
    await until(async () => (await control('I agree').getAttribute('aria-checked')) === 'true', 'the control shows the tick');
    await control('Favourite colour').selectOption({ label: 'Green' });
    await until(async () => (await fieldNamed(doc, 'Colour')).value === 'Green', 'the colour is chosen');
    assert.deepEqual((await fieldNamed(doc, 'Colour')).selected, [1]);
    // The list's empty entry is gone once something is chosen.
    await until(async () => (await control('Favourite colour').locator('option').count()) === 3, 'the empty entry is dropped');
    await control('Email address').click();
    await session.page.keyboard.type('kept@example.com');
    await session.page.keyboard.press('Tab');
    await until(async () => (await fieldNamed(doc, 'Email')).value === 'kept@example.com', 'the e-mail is in the document');

    const copy = `${file}.saved.pdf`;
    await hostCommand(session.base, 'save_doc', { doc: doc.id, dest: copy, copy: true, lock: true });
    const saved = JSON.parse(execFileSync('qpdf', ['--json=1', '--json-key=acroform', copy]).toString()).acroform.fields;
    const value = (name) => saved.find((f) => f.fullname === name)?.value;
    assert.equal(value('Email'), 'kept@example.com');
    assert.equal(value('Colour'), 'Green');
    assert.equal(value('Agree'), '/Yes');

    await control('I agree').click();
    await until(async () => !(await fieldNamed(doc, 'Agree')).checked, 'a second click clears the tick');
  });

  test('a saved profile is suggested for applicant_first_name', async () => {
    const { doc } = await openCopy('application.pdf', 'suggested.pdf', 7);
    await session.act(() => window.__ostrane.setState({ dialog: 'profile' }));
    await session.page.getByLabel('Full name').fill('Ada Lovelace');
    await session.page.getByRole('button', { name: 'Save', exact: true }).click();
    await until(async () => (await toasts()).some(([t]) => t === 'Details saved'), 'the profile is saved');
    assert.match(await hostCommand(session.base, 'secure_get', { name: 'profile' }), /"name":"Ada Lovelace"/);
    const list = `qz-suggest-${doc.pages[0].uid}-0`;
    await until(async () => (await control('First name').getAttribute('list')) === list, 'the first-name box offers a suggestion');
    assert.deepEqual(await session.page.locator(`datalist#${list} option`).evaluateAll((os) => os.map((o) => o.value)), ['Ada']);
    // Fields without a matching rule offer nothing.
    assert.equal(await control('Reference').getAttribute('list'), null);
    await session.act(() => window.__ostrane.setState({ dialog: 'profile' }));
    await session.page.getByRole('button', { name: 'Forget my details' }).click();
    await until(async () => (await control('First name').getAttribute('list')) === null, 'the suggestion goes with the profile');
  });
});

describe('the offer to make a flat form fillable', () => {
  const banner = () => session.page.locator('.form-offer');

  test('a one-page form with blank lines is offered, and "Make it fillable" adds its fields', async () => {
    const { doc } = await openCopy('flat.pdf', 'offered.pdf');
    await until(async () => (await banner().count()) === 1, 'the banner shows');
    assert.equal(
      (await banner().locator('span').textContent()).trim(),
      "This form isn't fillable yet. Ostrane found 4 places to write.",
    );
    await session.act(() => window.__ostrane.setState({ find: true }));
    await until(async () => (await banner().count()) === 0, 'the find bar hides the banner');
    await session.act(() => window.__ostrane.setState({ find: false }));
    await banner().getByRole('button', { name: 'Make it fillable' }).click();
    await until(async () => (await fieldsOf(doc)).length === 4, 'four fields are added');
    const added = await fieldsOf(doc);
    assert.deepEqual(added.map((f) => f.kind).sort(), ['checkbox', 'checkbox', 'text', 'text']);
    await until(async () => (await session.page.$$('.form-field.tinted')).length === 4, 'the new fields are drawn tinted');
    assert.deepEqual(await toasts(), [['Added 4 fields', '2 to type in and 2 to tick. Click one and type; Tab moves to the next.', 'Undo']]);
    const state = await session.act(() => ({ mode: window.__ostrane.getState().mode, highlight: window.__ostrane.getState().highlightFields }));
    assert.deepEqual(state, { mode: 'read', highlight: true });
    assert.equal(await banner().count(), 0);
    // The fields take typing at once.
    const line = session.page.locator('.form-field input').first();
    await line.click();
    await session.page.keyboard.type('Ada');
    await session.page.keyboard.press('Tab');
    await until(async () => (await fieldsOf(doc)).some((f) => f.value === 'Ada'), 'typing into a new field');
  });

  test('Dismiss hides the banner for the rest of the run', async () => {
    const { doc } = await openCopy('flat.pdf', 'dismissed.pdf');
    await until(async () => (await banner().count()) === 1, 'the banner shows');
    await banner().getByRole('button', { name: 'Dismiss' }).click();
    assert.equal(await banner().count(), 0);
    // Another document in front and this one back again: its places would be counted anew.
    const other = await openCopy('flat.pdf', 'other.pdf');
    await until(async () => (await banner().count()) === 1, 'the other document is offered');
    await session.act((id) => window.__ostrane.setState({ active: id }), doc.id);
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await banner().count(), 0);
    assert.equal(sent.filter((e) => e.kind === 'find_fields' && e.doc === doc.id).length, 1);
    assert.notEqual(other.doc.id, doc.id);
  });

  test('a 40-page form is never offered', async () => {
    const { doc } = await openCopy('long.pdf', 'long-copy.pdf');
    assert.equal(doc.pages.length, 40);
    // Well past the wait after which a short form is counted.
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await banner().count(), 0);
    assert.deepEqual(sent.filter((e) => e.kind === 'find_fields' && e.doc === doc.id), []);
  });
});
