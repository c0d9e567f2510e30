// Steps the editor's page tests share on a page session (startPageSession
// with app 'ostrane'): waiting for what the page shows, reading its active
// document and toasts, and closing every document between tests so that each
// test starts from an empty editor.
import assert from 'node:assert/strict';
import { hostCommand, startPageSession, writePdf } from './support.mjs';

/** `check`'s first truthy answer, asked every 50 ms; the test fails with `what` after `limitMs`. */
export async function pageUntil(check, what, limitMs = 10_000) {
  for (const end = Date.now() + limitMs; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
    const value = await check();
    if (value) return value;
  }
  assert.fail(`never: ${what}`);
}

/** Closes every open document without asking, then merges `reset` into the page's state. */
export const closeEveryDoc = (session, reset) =>
  session.act((r) => {
    const s = window.__ostrane.getState();
    s.docs.forEach((d) => window.__ostrane.actions.closeDoc(d.id, true));
    window.__ostrane.setState(r);
  }, reset);

/** The page's record of its active document, or null when none is open. */
export const activeDocIn = (session) =>
  session.act(() => {
    const s = window.__ostrane.getState();
    return s.docs.find((d) => d.id === s.active) ?? null;
  });

/** The toasts shown, each as [kind, title, body or null]. */
/** The editor's page in Chromium, 1400 x 900, with the files `prepare(dir)` writes. */
export const editorPageSession = (prefix, prepare) =>
  startPageSession({ app: 'ostrane', prefix, viewport: { width: 1400, height: 900 }, prepare });

/** Ends the open text edit with Escape, waits for its "Edit text" step and saves a copy of the document beside `file`; the copy's path. */
export async function endEditAndSaveCopy(session, file) {
  await session.page.keyboard.press('Escape');
  const doc = await pageUntil(async () => {
    const d = await activeDocIn(session);
    return d?.undoLabel === 'Edit text' && d;
  }, 'the edit becomes a step');
  const copy = `${file}.copy.pdf`;
  await hostCommand(session.base, 'save_doc', { doc: doc.id, dest: copy, copy: true, lock: true });
  return copy;
}

/** The screen point of a page point (from the page's top left) in the edit layer. */
export async function editLayerPoint(session, x, y) {
  const box = await (await session.page.$('[data-edit-layer]')).boundingBox();
  const zoom = (await activeDocIn(session)).zoom;
  return [box.x + x * zoom, box.y + y * zoom];
}

/** The open text edit as the page holds it: its text, caret, anchor and accepted text. */
export const textEditIn = (session) =>
  session.act(() => {
    const t = window.__ostrane.getState().textEdit;
    return t && { text: t.chars.join(''), caret: t.caret, anchor: t.anchor, accepted: t.accepted };
  });

export const toastsIn = (session) => session.act(() => window.__ostrane.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]));

/** A 36 x 24 in sheet of thin strokes with a red box near its far corner. */
export function writeLinework(file) {
  const strokes = Array.from({ length: 3000 }, (_, i) => {
    const x = 36 + ((i * 37) % 2520);
    const y = 36 + ((i * 53) % 1656);
    return `${x} ${y} m ${x + 40 + (i % 90)} ${y + (i % 7) * 6} l`;
  }).join(' ');
  const content = `0.4 w ${strokes} S 1 0 0 rg 2400 60 80 50 re f`;
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2592 1728] /Contents 4 0 R >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ]);
}
