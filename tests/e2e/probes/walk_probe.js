// Runs inside the real velmo window (VELMO_TEST_PROBE, test builds) while
// review_walk.test.mjs works the window with real key presses and pointer
// moves from the X server. It reports where the sheet is ("walk-ready"), where
// the first pointer move landed in the page ("walk-pointer"), and then each
// state the walk goes through: the words of a new text box being edited, the three markups drawn (a text box first), the last taken back with
// Ctrl+Z, put back with Ctrl+Shift+Z, saved with Ctrl+S, and the shortcuts
// dialog opened with ? and closed with Escape.
const activeDoc = (s) => s.docs.find((d) => d.id === s.active);
const shown = (m) => ({ kind: m.kind, geom: m.geom, text: m.text, measure: m.measure && m.measure.text });

async function run() {
  const doc = await until((s) => {
    const d = activeDoc(s);
    return d && d.view && d.meta.load.state === 'ready' && d;
  });
  // Two frames, so the sheet has been laid out and painted.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  let pointer = null;
  window.addEventListener('pointermove', (e) => (pointer = pointer || [e.clientX, e.clientY]), true);
  const sheet = document.querySelector('[data-testid="sheet-view"]').getBoundingClientRect();
  await report('walk-ready', { view: activeDoc(window.__velmo.getState()).view, sheet: [sheet.left, sheet.top], size: [doc.pages[0].w, doc.pages[0].h] });
  await report('walk-pointer', { client: await poll(() => pointer) });

  // The text box counts once its words are in.
  const markups = (n, clean) => until((s) => {
    const d = activeDoc(s);
    return d.markups.length === n && d.markups.some((m) => m.text) && d.meta.dirty !== clean && d;
  });
  // Each step is reported once the page has taken it, so that the next key
  // press cannot overtake the pointer release before it.
  await until((s) => s.editing !== null && document.activeElement && document.activeElement.matches('textarea'));
  await report('walk-editing', {});
  await report('walk-text', { markups: (await markups(1, false)).markups.map(shown) });
  await report('walk-rect', { markups: (await markups(2, false)).markups.map(shown) });
  await report('walk-drawn', { markups: (await markups(3, false)).markups.map(shown) });
  await report('walk-undone', { markups: (await markups(2, false)).markups.map(shown) });
  await report('walk-redone', { markups: (await markups(3, false)).markups.map(shown) });
  await report('walk-saved', { markups: (await markups(3, true)).markups.map(shown) });
  await until((s) => s.dialog === 'shortcuts');
  await report('walk-shortcuts', { title: document.querySelector('[role="dialog"] h2, [role="dialog"] h1')?.textContent ?? null });
  await until((s) => s.dialog === null);
  await report('walk-closed', { tool: window.__velmo.getState().tool });
}
