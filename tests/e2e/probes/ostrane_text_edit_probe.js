// Runs inside the ostrane window (OSTRANE_TEST_PROBE) for
// ostrane_text_edit_window.test.mjs: opens @FILE@ in the Edit mode, presses
// at the right end of the first text block, and reports through perf_report
// "probe-ready", then "edit-open" with the text, "accepted" with each text
// the back end accepts, "edit-closed" and "undo-label" as they change.
const pressAtRightEnd = (block, layer) => {
  const r = block.getBoundingClientRect();
  const at = { bubbles: true, clientX: r.right - 2, clientY: r.top + r.height / 2, button: 0, pointerId: 1, isPrimary: true };
  layer.dispatchEvent(new PointerEvent("pointerdown", at));
  layer.dispatchEvent(new PointerEvent("pointerup", at));
};

async function run() {
  await until((s) => s.ready);
  const app = window.__ostrane;
  app.subscribe((s, prev) => {
    const t = s.textEdit, p = prev.textEdit;
    if (t && !p) report("edit-open", t.chars.join(""));
    if (t && p && t.accepted !== p.accepted) report("accepted", t.accepted);
    if (!t && p) report("edit-closed", null);
    const d = s.docs.find((x) => x.id === s.active), was = prev.docs.find((x) => x.id === prev.active);
    if (d && d.undoLabel !== was?.undoLabel) report("undo-label", d.undoLabel ?? null);
  });
  await app.actions.openPath(@FILE@);
  app.setState({ mode: "edit" });
  const layer = await poll(() => document.querySelector(".text-block") && document.querySelector("[data-edit-layer]"));
  pressAtRightEnd(document.querySelector(".text-block"), layer);
  report("probe-ready", null);
}
