// Runs inside the ostrane window for ostrane_look_window.test.mjs: once the
// page is ready it opens the two files the test names (or, where the engine
// cannot open files yet, puts tab records for them in the page) and reports
// "look-ready" with the theme on the root element.
const page = (uid, w, h) => ({ uid, rev: 0, w, h });
const doc = (id, path, pages) => ({
  id, path, name: path.slice(path.lastIndexOf("/") + 1), pages, dirty: id === 2, canUndo: id === 2, canRedo: false,
  undoLabel: id === 2 ? "Rotate" : null, redoLabel: null, openMs: 3, untitled: false, encrypted: false,
  security: { kind: "keep" }, optimize: null, redacted: false, redaction: null, steps: [], future: [],
  zoom: 1, fit: "width", page: 0, search: null, sel: [],
});
const files = @FILES@;

async function run() {
  await until((s) => s.ready);
  const app = window.__ostrane;
  for (const file of files) await app.actions.openPath(file);
  if (app.getState().docs.length === files.length) {
    app.setState({ toasts: [] });
    await delay(1500);
    report("look-ready", document.documentElement.className);
    return;
  }
  app.setState({ toasts: [],
    docs: [doc(1, "/drawings/site plan A1.pdf", [page(1, 1684, 2384), page(2, 2592, 1728)]), doc(2, "/letters/report.pdf", [page(1, 595, 842), page(2, 595, 842)])],
    active: 2,
    view: "pdf",
  });
  await delay(500);
  report("look-ready", document.documentElement.className);
}
