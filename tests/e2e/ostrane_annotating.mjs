// Steps the editor's annotate tests share: opening a file in the Annotate
// mode at zoom 1, choosing tools, pointer gestures in page units and reading
// back what the engine holds. `sessionOf` and `fileOf` give the page session
// and the file once the test file's set-up has made them.
import assert from 'node:assert/strict';
import { hostCommand, solidPng } from './support.mjs';

/** A PNG of one colour, `w` × `h` pixels. */
export const pngOf = (w, h) => solidPng(w, h, [220, 30, 30]);

export const until = async (check, what, limitMs = 10_000) => {
  for (const end = Date.now() + limitMs; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) if (await check()) return;
  assert.fail(`never: ${what}`);
};

export function annotating(sessionOf, fileOf) {
  const activeDoc = () =>
    sessionOf().act(() => {
      const s = window.__ostrane.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return d && { id: d.id, zoom: d.zoom, pages: d.pages, undoLabel: d.undoLabel, steps: d.steps };
    });

  async function openAnnotating(file = fileOf()) {
    const session = sessionOf();
    await session.act((f) => window.__ostrane.actions.openPath(f), file);
    await until(async () => (await activeDoc())?.pages.length === 2, 'the document');
    await session.page.getByRole('radio', { name: 'Annotate', exact: true }).click();
    await session.page.getByRole('toolbar', { name: 'Annotate tools' }).waitFor();
    const d = await activeDoc();
    // A fixed zoom so that page units are easy to reach.
    await session.act((id) => window.__ostrane.setState((s) => ({ docs: s.docs.map((x) => (x.id === id ? { ...x, zoom: 1, fit: null } : x)) })), d.id);
    await session.page.locator('.page-box[data-page="1"] [data-testid=annot-layer]').waitFor();
    await session.page.locator('.page-box[data-page="1"]').evaluate((el) => el.scrollIntoView({ block: 'start' }));
    return d;
  }

  const tool = (label) => sessionOf().page.getByRole('toolbar', { name: 'Annotate tools' }).getByRole('button', { name: label, exact: true }).click();
  const pageOrigin = async (n = 1) => {
    const box = await sessionOf().page.locator(`.page-box[data-page="${n}"]`).boundingBox();
    return [box.x, box.y];
  };
  async function drag(from, to, n = 1) {
    const { mouse } = sessionOf().page;
    const [ox, oy] = await pageOrigin(n);
    await mouse.move(ox + from[0], oy + from[1]);
    await mouse.down();
    await mouse.move(ox + (from[0] + to[0]) / 2, oy + (from[1] + to[1]) / 2, { steps: 3 });
    await mouse.move(ox + to[0], oy + to[1], { steps: 3 });
    await mouse.up();
  }
  async function click(at, n = 1) {
    const [ox, oy] = await pageOrigin(n);
    await sessionOf().page.mouse.click(ox + at[0], oy + at[1]);
  }
  const listed = (doc, uid) => hostCommand(sessionOf().base, 'list_annots', { doc, uid });
  async function stepsAfter(doc, count) {
    await until(async () => (await activeDoc()).steps.length >= count, `${count} steps`);
    return (await activeDoc()).steps;
  }
  return { activeDoc, openAnnotating, tool, pageOrigin, drag, click, listed, stepsAfter };
}
