// Drawing with the real pointer in the real window: the rect tool is chosen,
// the first pointer move tells where the page sits on the screen, and once the
// test has dragged a rectangle the stored markup and what the page saw while
// dragging are reported; then, once the test has selected it and dragged it
// away, the moved markup.
async function run() {
  await until((s) => s.docs.find((d) => d.view && d.meta.load.state === "ready"));
  window.__velmo.markup.setTool("rect");
  const previews = await poll(() => document.querySelector("[data-previews]"));
  const seen = { changes: 0, raw: 0, hasRaw: "onpointerrawupdate" in window };
  new MutationObserver(() => seen.changes++).observe(previews, { subtree: true, childList: true, attributes: true });
  window.addEventListener("pointerrawupdate", () => seen.raw++, true);
  // Where the press landed in the page, which tells the page's offset on the screen at that moment.
  window.addEventListener("pointerdown", (e) => (seen.down = seen.down || [e.clientX, e.clientY]), true);
  const first = new Promise((resolve) =>
    window.addEventListener("pointermove", (e) => resolve([e.clientX, e.clientY]), { once: true, capture: true }),
  );
  await report("probe-armed", {});
  await first;
  const sheet = document.querySelector('[data-testid="sheet-view"]').getBoundingClientRect();
  const doc = window.__velmo.getState().docs[0];
  await report("probe-ready", { client: await first, sheet: [sheet.left, sheet.top], view: doc.view, size: [doc.pages[0].w, doc.pages[0].h] });
  const m = await until((s) => s.docs[0].markups[0]);
  // Where the sheet and its view are now: the page may have placed it anew since the first move.
  const now = document.querySelector('[data-testid="sheet-view"]').getBoundingClientRect();
  const drawnIn = { sheet: [now.left, now.top], view: window.__velmo.getState().docs[0].view };
  await report("probe-drawn", { kind: m.kind, geom: m.geom, paths: m.shape.paths.length, ...seen, ...drawnIn });
  const moved = await until((s) => s.docs[0].markups[0] !== m && s.docs[0].markups[0].geom.r[0] !== m.geom.r[0] && s.docs[0].markups[0]);
  // Two frames, so that what the move left on screen is drawn.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const d = window.__velmo.getState().docs[0];
  await report("probe-moved", { geom: moved.geom, bbox: moved.bbox, sel: d.sel, view: d.view, tool: window.__velmo.getState().tool });
}
