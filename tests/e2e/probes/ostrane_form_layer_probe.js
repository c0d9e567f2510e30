// Runs inside the ostrane window (OSTRANE_TEST_PROBE) for
// ostrane_form_layer_window.test.mjs: opens @FILE@ at zoom 1 in the Read
// mode, waits for its form controls, focuses the e-mail box and reports
// through perf_report "probe-ready" with the number of controls, then
// "undo-label" each time the document's undo label changes.
async function run() {
  await until((s) => s.ready);
  const app = window.__ostrane;
  app.subscribe((s, prev) => {
    const d = s.docs.find((x) => x.id === s.active), was = prev.docs.find((x) => x.id === prev.active);
    if (d && d.undoLabel !== was?.undoLabel) report("undo-label", d.undoLabel ?? null);
  });
  await app.actions.openPath(@FILE@);
  app.setState((s) => ({ mode: "read", docs: s.docs.map((d) => ({ ...d, zoom: 1, fit: null })) }));
  const email = await poll(() => document.querySelectorAll(".form-field").length >= 7 &&
    document.querySelector('.form-field input[aria-label="Email address"]'));
  email.focus();
  report("probe-ready", document.querySelectorAll(".form-field").length);
}
