// Runs inside the real velmo window (VELMO_TEST_PROBE, test builds) started
// with --compress and a drawing: waits until the compression dialog is shown
// over the opened drawing with both sizes measured, and reports
// "probe-compress" with the dialog's texts and where it lies.
// window_compress.test.mjs reads the report and the window's screenshot.
const figure = (name) => document.querySelector(`[data-figure="${name}"] strong`);

async function run() {
  const dialog = await poll(() => document.querySelector('[role="dialog"][aria-label="Compress (smaller file)"]'));
  await poll(() => figure("after") && /KB|MB/.test(figure("after").textContent));
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  await delay(300);
  const s = window.__velmo.getState();
  const doc = s.docs.find((d) => d.id === s.active);
  const r = dialog.getBoundingClientRect();
  await report("probe-compress", {
    dialog: s.dialog,
    path: doc && doc.path,
    now: figure("now").textContent,
    after: figure("after").textContent,
    title: dialog.querySelector(".modal-title").textContent,
    rect: [r.x, r.y, r.width, r.height],
    inner: [window.innerWidth, window.innerHeight],
  });
}
