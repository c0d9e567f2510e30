// Runs inside the ostrane window for ostrane_pages_window.test.mjs: opens the
// file the test names, reports "rail-ready" once its thumbnails are drawn in
// the rail, then switches to the page organiser and reports "organiser-ready"
// once its cells are drawn.
const file = @FILE@;
const drawn = (selector) => [...document.querySelectorAll(selector)].filter((c) => c.width > 0).length;

async function run() {
  await until((s) => s.ready);
  const app = window.__ostrane;
  await app.actions.openPath(file);
  app.setState({ toasts: [], rail: true, railTab: "pages", mode: "read" });
  await poll(() => drawn(".rail-thumb canvas") >= 4);
  await delay(500);
  report("rail-ready", drawn(".rail-thumb canvas"));
  await delay(3500);
  app.setState({ mode: "pages", toasts: [] });
  await poll(() => drawn("[data-page-grid] canvas") >= 8);
  await delay(500);
  report("organiser-ready", drawn("[data-page-grid] canvas"));
}
