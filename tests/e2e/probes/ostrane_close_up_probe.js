// Runs inside the ostrane window for ostrane_close_up_window.test.mjs: opens
// the sheet the test names at 400 %, scrolls to its red box near the far
// corner and reports "close-up-ready" with the close-up's bitmap pixels per
// CSS pixel once one covers the view.
const file = @FILE@;

async function run() {
  await until((s) => s.ready);
  const app = window.__ostrane;
  await app.actions.openPath(file);
  app.setState((s) => ({ toasts: [], mode: "read", docs: s.docs.map((d) => ({ ...d, zoom: 4, fit: null })) }));
  await delay(500);
  const pane = document.querySelector("[data-pane=main]");
  // The red box's middle, (2440, 85) pt from the bottom left, is 9760, 6572 px at 400 %; the box stands 24 px in.
  pane.scrollTo(9760 + 24 - pane.clientWidth / 2, 6572 + 24 - pane.clientHeight / 2);
  await poll(() => {
    const c = document.querySelector("[data-pane=main] canvas.page-close-up");
    return c && c.style.display !== "none" && c.width > 0;
  });
  await delay(800);
  const c = document.querySelector("[data-pane=main] canvas.page-close-up");
  report("close-up-ready", (c.width / parseFloat(c.style.width)).toFixed(2));
}
