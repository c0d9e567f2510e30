// Runs inside the ostrane window for ostrane_tooltip_window.test.mjs: opens
// the files (the last in front), takes the first pointer move to learn where
// the page lies on the screen, and reports where the control to rest on is:
// the Extract button of the page organiser with the first page selected, or
// the form's first field.
async function run() {
  const app = await poll(() => window.__ostrane && window.__ostrane.getState().ready && window.__ostrane);
  for (const file of @FILES@) await app.actions.openPath(file);
  const doc = await until((s) => s.docs.length === @FILES@.length && s.docs.find((d) => d.id === s.active));
  let control;
  if (@ON@ === "extract") {
    app.setState((s) => ({ mode: "pages", docs: s.docs.map((d) => (d.id === doc.id ? { ...d, sel: [d.pages[0].uid] } : d)) }));
    control = await poll(() =>
      Array.from(document.querySelectorAll(".organiser-tools button")).find((b) => b.textContent === "Extract" && !b.disabled),
    );
  } else {
    control = await poll(() => document.querySelector(".pdf-form-layer [title]"));
  }
  const first = new Promise((resolve) =>
    window.addEventListener("pointermove", (e) => resolve([e.clientX, e.clientY]), { once: true, capture: true }),
  );
  await report("probe-armed", {});
  const client = await first;
  const r = control.getBoundingClientRect();
  await report("probe-ready", { client, control: [r.left + r.width / 2, r.top + r.height / 2], active: doc.id });
  await until((s) => s.active !== doc.id);
  await report("probe-switched", {});
}
