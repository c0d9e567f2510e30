// Runs inside the ostrane window for ostrane_ocr_window.test.mjs: opens the
// scanned file, reports "ocr-offer" once the scan offer shows, gives the test
// two seconds to look at it, then recognises the text through the dialog and
// reports "ocr-done" with the toasts.
const button = (text) => Array.from(document.querySelectorAll("button")).find((b) => b.textContent === text);

async function run() {
  const app = await poll(() => window.__ostrane && window.__ostrane.getState().ready && window.__ostrane);
  await app.actions.openPath(@FILE@);
  await poll(() => document.querySelector(".scan-offer"));
  await delay(600);
  report("ocr-offer", true);
  await delay(2000);
  button("Recognise text").click();
  await poll(() => { const b = button("Recognise text"); return b && !b.disabled && document.querySelector(".ocr-dialog") && b; }).then((b) => b.click());
  await poll(() => app.getState().toasts.length);
  await delay(400);
  report("ocr-done", app.getState().toasts.map((t) => [t.title, t.body]));
}
