// Steps the editor's page tests share on a page session (startPageSession
// with app 'ostrane'): waiting for what the page shows, reading its active
// document and toasts, and closing every document between tests so that each
// test starts from an empty editor.
import assert from 'node:assert/strict';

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
export const toastsIn = (session) => session.act(() => window.__ostrane.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]));
