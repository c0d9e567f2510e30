// Runs inside the ostrane window (OSTRANE_TEST_PROBE) for
// ostrane_root_window.test.mjs: reports through perf_report "probe-ready" once
// the page is ready, then "opening" with each path the page starts to open
// "toast" with each new toast's kind, title and body, "dialog" with each dialog
// that opens, "tabs" with the open paths whenever they change, and "cli-files"
// with the page's clock when a later launch hands over a job.
async function run() {
  await until((s) => s.ready);
  const app = window.__ostrane;
  let seen = new Set(app.getState().toasts.map((t) => t.id));
  app.subscribe((s, prev) => {
    if (s.opening && s.opening !== prev.opening) report("opening", s.opening);
    if (s.dialog && s.dialog !== prev.dialog) report("dialog", s.dialog);
    if (s.docs !== prev.docs && s.docs.map((d) => d.path).join("\n") !== prev.docs.map((d) => d.path).join("\n"))
      report("tabs", s.docs.map((d) => d.path));
    for (const t of s.toasts) if (!seen.has(t.id)) report("toast", [t.kind, t.title, t.body ?? null]);
    seen = new Set(s.toasts.map((t) => t.id));
  });
  await shell.listen("cli-files", () => report("cli-files", performance.now()));
  report("probe-ready", null);
}
