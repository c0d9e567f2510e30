// Markups of an open drawing through the test host and the real engine: the
// load after open_pdf and its "markups-ready" event, commands while the load
// is held up, and the add / undo / redo / state / preview paths.
//
// The markup load is held back on purpose through the test build's hook: while
// the named pipe VELMO_TEST_HOLD_MARKUP_LOAD names exists, each load waits in
// open() on it before it reads the drawing, until the test writes to it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  closeSync, constants, existsSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { hostCommand, pdfBytes, startTestHost } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const LOADING_TEXT = "Still reading this drawing's markups. Try again in a moment.";

// The members of a markup as the page receives it, in order.
const MARKUP_MEMBERS = [
  'id', 'no', 'kind', 'page', 'geom', 'style', 'subject', 'comment', 'text', 'author', 'created', 'modified',
  'status', 'assignee', 'replies', 'scale', 'depth', 'nm', 'editable', 'subtype', 'shape', 'measure', 'bbox',
  'typeName',
];
const LENGTH_DRAFT = { kind: 'length', page: 0, geom: { t: 'poly', pts: [[100, 100], [300, 100]] } };
const freshMeta = (state) => ({
  load: { state }, readonly: null, dirty: false, canUndo: false, canRedo: false,
  undoLabel: null, redoLabel: null, history: [], future: [],
});

let dir;
let host;
let base;
let events;
let drawing;
let hold;

const call = (cmd, args = {}) => hostCommand(base, cmd, args);

/** The host's event stream: every message kept in arrival order. */
async function eventStream() {
  const res = await fetch(`${base}/events`);
  assert.equal(res.status, 200);
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  const messages = [];
  let wake = () => {};
  (async () => {
    let text = '';
    for (;;) {
      const { value, done } = await reader.read().catch(() => ({ done: true }));
      if (done) return;
      text += decoder.decode(value, { stream: true });
      for (let end = text.indexOf('\n\n'); end >= 0; end = text.indexOf('\n\n')) {
        const data = text.slice(0, end).split('\n').filter((l) => l.startsWith('data: ')).map((l) => l.slice(6));
        text = text.slice(end + 2);
        if (data.length) messages.push(JSON.parse(data.join('\n')));
      }
      wake();
    }
  })();
  /** The first message (already come or still to come) that `match` accepts. */
  async function first(match, limitMs = 10_000) {
    const until = Date.now() + limitMs;
    for (;;) {
      const found = messages.find(match);
      if (found) return found;
      const left = until - Date.now();
      if (left <= 0) throw new Error(`no such event within ${limitMs} ms; got ${JSON.stringify(messages)}`);
      await Promise.race([new Promise((resolve) => (wake = resolve)), sleep(left, undefined, { ref: false })]);
    }
  }
  return { messages, first, close: () => reader.cancel() };
}

const readyEvent = (doc) => events.first((m) => m.event === 'markups-ready' && m.payload.doc === doc);

async function openReady(file) {
  const opened = await call('open_pdf', { path: file });
  await readyEvent(opened.id);
  return opened.id;
}

/** Where each thread of the host waits in the kernel ("0" where it won't say). */
function hostWaits() {
  const tasks = `/proc/${host.pid}/task`;
  return readdirSync(tasks).map((tid) => {
    try {
      return [tid, readFileSync(`${tasks}/${tid}/wchan`, 'utf8')];
    } catch {
      return [tid, '0'];
    }
  });
}

/** Threads of the host blocked in open() until a named pipe gets a writer. */
const pipeWaiters = () => hostWaits().filter(([, wchan]) => wchan === 'wait_for_partner').map(([tid]) => tid);

async function until(what, check, limitMs = 10_000) {
  const end = Date.now() + limitMs;
  for (let value = check(); ; value = check()) {
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what} within ${limitMs} ms`);
    await sleep(5);
  }
}

before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'velmo-markups-'));
  drawing = path.join(dir, 'plan.pdf');
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing', drawing]);
  hold = path.join(dir, 'hold');  // made by the test that holds a load
  // No update check reaches out from a test: the host's settings turn it off.
  ({ host, base } = await startTestHost({ dir, env: { VELMO_TEST_HOLD_MARKUP_LOAD: hold }, stderr: 'inherit' }));
  events = await eventStream();
});

after(async () => {
  // A write still waiting for a reader of the hold pipe (after a failure) would keep this process alive.
  if (hold && existsSync(hold)) closeSync(openSync(hold, constants.O_RDONLY | constants.O_NONBLOCK));
  await events?.close();
  if (host && host.exitCode === null && host.signalCode === null) {
    const gone = new Promise((resolve) => host.once('exit', resolve));
    host.kill('SIGKILL');
    await gone;
  }
  if (dir && existsSync(dir)) rmSync(dir, { recursive: true, force: true });
});

test('open_pdf reads the markups and announces them with "markups-ready"', async () => {
  const { id } = await call('open_pdf', { path: drawing });
  const ready = await readyEvent(id);
  // The drawing has no annotations, so no page needs drawing again.
  assert.deepEqual(Object.keys(ready.payload), ['doc', 'changed']);
  assert.deepEqual(ready.payload, { doc: id, changed: [] });
  const state = await call('markups_state', { doc: id });
  assert.deepEqual(Object.keys(state), ['meta', 'markups', 'scales', 'viewports']);
  assert.deepEqual(state, { meta: freshMeta('ready'), markups: [], scales: [null], viewports: [[]] });
  await call('close_pdf', { doc: id });
});

const heldLoad = 'while the load is held up commands wait; a drawing closed meanwhile gets no event';
test(heldLoad, { timeout: 60_000 }, async (t) => {
  // The host's idle threads all wait somewhere; a kernel that names none of
  // those places hides them, and the held load cannot be seen either.
  if (!hostWaits().some(([, wchan]) => wchan !== '0')) return t.skip('the kernel does not say where threads wait');
  execFileSync('mkfifo', [hold]);
  const { id } = await call('open_pdf', { path: drawing });
  const [loader] = await until('the markup load waits for the pipe', () => {
    const waiting = pipeWaiters();
    return waiting.length === 1 && waiting;
  });

  const state = await call('markups_state', { doc: id });
  assert.deepEqual(state.meta, freshMeta('loading'));
  assert.deepEqual(state.markups, []);
  const add = { doc: id, cmd: { kind: 'add', drafts: [LENGTH_DRAFT] } };
  await assert.rejects(call('markup_cmd', add), (e) => e === LOADING_TEXT);
  await assert.rejects(call('markup_cmd', { doc: id, cmd: { kind: 'undo' } }), (e) => e === LOADING_TEXT);
  await assert.rejects(call('history_travel', { doc: id, by: -1 }), (e) => e === LOADING_TEXT);
  assert.deepEqual((await call('markups_state', { doc: id })).markups, [], 'nothing was stored');

  await call('close_pdf', { doc: id });
  await writeFile(hold, ''); // the load goes on now, for a closed drawing
  rmSync(hold);
  await until('the load thread ends', () => !existsSync(`/proc/${host.pid}/task/${loader}`));
  // Events are sent in the order they are raised, so a later drawing's event
  // comes after anything the ended load could have sent.
  const later = await openReady(drawing);
  assert.deepEqual(events.messages.filter((m) => m.payload?.doc === id), []);
  await call('close_pdf', { doc: later });
});

test('add, undo, redo, state and preview of a length markup', async () => {
  const doc = await openReady(drawing);

  const preview = await call('markup_preview', { doc, draft: LENGTH_DRAFT });
  assert.deepEqual(Object.keys(preview), MARKUP_MEMBERS);
  assert.equal(preview.id, 0);
  assert.equal(preview.no, 1);
  assert.deepEqual(await call('markups_state', { doc }), {
    meta: freshMeta('ready'), markups: [], scales: [null], viewports: [[]],
  }, 'a preview stores nothing');

  const before = Date.now();
  const added = await call('markup_cmd', { doc, cmd: { kind: 'add', drafts: [LENGTH_DRAFT] } });
  const after = Date.now();
  assert.deepEqual(Object.keys(added), ['meta', 'changed', 'removed', 'scales', 'created']);
  assert.equal(added.changed.length, 1);
  const m = added.changed[0];
  assert.deepEqual(Object.keys(m), MARKUP_MEMBERS);
  assert.deepEqual(added.created, [m.id]);
  assert.deepEqual(added.removed, []);
  assert.deepEqual(added.scales, [null]);
  assert.equal(m.status, 'Open');
  const nm = m.nm.match(/^velmo-(\d+)-(\d+)$/);
  assert.ok(nm, m.nm);
  assert.ok(Number(nm[1]) >= before - 1000 && Number(nm[1]) <= after + 1000, `${nm[1]} is the time of the add`);
  assert.ok(Number(nm[2]) >= 1);
  assert.deepEqual(
    [m.id, m.no, m.kind, m.page, m.subject, m.typeName, m.editable, m.subtype, m.replies, m.scale, m.depth],
    [1, 1, 'length', 0, 'Length Measurement', 'Length', true, '', [], null, null],
  );
  assert.match(m.created, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$/);
  assert.equal(m.modified, m.created);
  // The preview was the markup the add then made.
  const predicted = ['no', 'kind', 'page', 'geom', 'style', 'subject', 'author', 'shape', 'measure', 'bbox',
    'typeName'];
  for (const key of predicted) assert.deepEqual(preview[key], m[key], key);
  assert.deepEqual(added.meta, {
    ...freshMeta('ready'), dirty: true, canUndo: true, undoLabel: 'Add Length', history: ['Add Length'],
  });
  assert.deepEqual(await call('markups_state', { doc }), {
    meta: added.meta, markups: [m], scales: [null], viewports: [[]],
  });

  const undone = await call('history_travel', { doc, by: -1 });
  assert.equal(undone.length, 1);
  assert.deepEqual(undone[0], {
    meta: { ...freshMeta('ready'), canRedo: true, redoLabel: 'Add Length', future: ['Add Length'] },
    changed: [], removed: [m.id], scales: [null], created: [],
  });
  assert.deepEqual(await call('markups_state', { doc }), {
    meta: undone[0].meta, markups: [], scales: [null], viewports: [[]],
  });

  const redone = await call('history_travel', { doc, by: 1 });
  assert.deepEqual(redone.map((step) => [step.changed, step.removed, step.meta.undoLabel]), [[[m], [], 'Add Length']]);
  assert.deepEqual((await call('markups_state', { doc })).markups, [m]);
  await call('close_pdf', { doc });
});

/** A PDF of the given pages (each its page entries and annotation dictionaries), with true offsets. */
function pdfWithAnnotations(pages) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', null];
  const kids = [];
  for (const page of pages) {
    const pageNo = objects.length + 1;
    objects.push(null);
    const annots = page.annots.map((annot) => {
      objects.push(annot.replace('{page}', `${pageNo} 0 R`));
      return `${objects.length} 0 R`;
    });
    objects[pageNo - 1] = `<< /Type /Page /Parent 2 0 R ${page.entries} /Annots [${annots.join(' ')}] >>`;
    kids.push(`${pageNo} 0 R`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages.length} >>`;
  return pdfBytes(objects);
}

test('a drawing with annotations opens with its markups and its sheets\' sizes', async () => {
  const file = path.join(dir, 'annotated.pdf');
  writeFileSync(file, pdfWithAnnotations([
    {
      entries: '/MediaBox [0 0 612 792]',
      annots: [
        '<< /Type /Annot /Subtype /Square /P {page} /Rect [100 592 300 692] /C [0 0 1] /T (QA) /NM (sq-1)'
          + ' /Contents (check this) /Velmo << /V 1 /Kind /rect /Status (Open) /No 5 >> >>',
        '<< /Type /Annot /Subtype /Stamp /P {page} /Rect [400 700 500 750] /Name /Approved >>',
      ],
    },
    {
      entries: '/MediaBox [0 0 2384 1684] /Rotate 90',
      annots: ['<< /Type /Annot /Subtype /Line /P {page} /L [100 100 400 100] /IT /LineDimension >>'],
    },
  ]));
  const { id } = await call('open_pdf', { path: file });
  const ready = await readyEvent(id);
  // No page was drawn before the markups came, so none needs drawing again.
  assert.deepEqual(ready.payload, { doc: id, changed: [] });
  const state = await call('markups_state', { doc: id });
  assert.equal(state.meta.readonly, null);
  assert.deepEqual(state.markups.map((m) => [m.id, m.no, m.kind, m.page, m.editable, m.subtype]), [
    [1, 5, 'rect', 0, true, ''],
    [2, 6, 'other', 0, false, 'Stamp'],
    [3, 7, 'length', 1, true, ''],
  ]);
  const [square, stamp, length] = state.markups;
  assert.deepEqual(square.geom, { t: 'rect', r: [100, 100, 200, 100] });
  assert.deepEqual([square.author, square.nm, square.comment, square.style.color], ['QA', 'sq-1', 'check this', [0, 0, 255]]);
  assert.equal(stamp.subject, 'Stamp');
  // On the quarter-turned A1 sheet the PDF point (100, 100) shows at (100, 100) from its top-left corner.
  assert.deepEqual(length.geom, { t: 'poly', pts: [[100, 100], [100, 400]] });

  // New markups take the style sizes of the sheet they are drawn on.
  const draft = (page) => ({ kind: 'line', page, geom: { t: 'poly', pts: [[10, 10], [60, 10]] } });
  const added = await call('markup_cmd', { doc: id, cmd: { kind: 'add', drafts: [draft(0), draft(1)] } });
  const widths = added.changed.map((m) => m.style.width);
  assert.ok(Math.abs(widths[0] - 0.80072) < 5e-6, `Letter width ${widths[0]}`);
  assert.ok(Math.abs(widths[1] - (0.8 * Math.hypot(2384, 1684)) / 1000) < 5e-6, `A1 width ${widths[1]}`);
  await call('close_pdf', { doc: id });
});

test('a drawing whose cross-reference had to be rebuilt shows its markups read-only', async () => {
  const file = path.join(dir, 'damaged.pdf');
  const bytes = pdfWithAnnotations([{
    entries: '/MediaBox [0 0 595 842]',
    annots: ['<< /Type /Annot /Subtype /Circle /P {page} /Rect [100 100 200 200] >>'],
  }]).toString('latin1');
  // startxref names a place that holds no cross-reference table.
  writeFileSync(file, Buffer.from(bytes.replace(/startxref\n\d+/, 'startxref\n9'), 'latin1'));
  const doc = await openReady(file);
  const state = await call('markups_state', { doc });
  assert.equal(state.meta.load.state, 'ready');
  assert.match(state.meta.readonly, /^This PDF's structure is damaged, so Velmo won't write markups into it\./);
  assert.deepEqual(state.markups.map((m) => [m.kind, m.geom]), [['ellipse', { t: 'rect', r: [100, 642, 100, 100] }]]);
  await call('close_pdf', { doc });
});
