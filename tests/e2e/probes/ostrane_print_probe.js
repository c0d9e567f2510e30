// Runs inside the ostrane window (OSTRANE_TEST_PROBE) started with a PDF and
// OSTRANE_TEST_PRINT_TO: prints the document through the Print dialog as a
// user would (Standard quality, "Continue") and reports "ostrane-printed"
// with the shell's word on how the print ended, the busy texts seen and the
// toasts shown. ostrane_print_window.test.mjs reads the printed PDF back.
async function run() {
  const finished = new Promise((resolve) => shell.listen("shell:print-finished", resolve));
  await until((s) => s.ready && s.docs.length > 0 && s.active !== null);
  window.__ostrane.setState({ dialog: "print", onboarding: false });
  const dialog = await until(() => document.querySelector('[role="dialog"][aria-label="Print"]'));
  const busy = [];
  const watch = setInterval(() => {
    const b = window.__ostrane.getState().busy;
    if (b && !busy.includes(b)) busy.push(b);
  }, 5);
  [...dialog.querySelectorAll("button")].find((b) => b.textContent === "Continue").click();
  const outcome = await finished;
  clearInterval(watch);
  const toasts = window.__ostrane.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]);
  const frames = [...document.querySelectorAll('iframe[data-print="pages"]')];
  const pictures = frames.length ? [...frames[0].contentDocument.images].map((img) => [img.naturalWidth, img.naturalHeight]) : [];
  await report("ostrane-printed", { outcome, busy, toasts, frames: frames.length, pictures });
}
