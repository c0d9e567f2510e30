// Runs inside the ostrane window (OSTRANE_TEST_PROBE) for
// ostrane_root_window.test.mjs: reports through perf_report "probe-ready" once
// the page is ready, then "opening" with each path the page starts to open
// "toast" with each new toast's kind, title and body, and "cli-files" with the
// page's clock when a later launch hands over a job.
(() => {
  "use strict";
  if (window !== window.top || location.protocol !== "ostrane:") return;
  const shell = window.__SHELL__;
  const report = (label, detail) => shell.invoke("perf_report", { label, detail: JSON.stringify(detail) });
  const ready = () => {
    const app = window.__ostrane;
    if (!app || !app.getState().ready) return void setTimeout(ready, 50);
    let seen = new Set(app.getState().toasts.map((t) => t.id));
    app.subscribe((s, prev) => {
      if (s.opening && s.opening !== prev.opening) report("opening", s.opening);
      for (const t of s.toasts) if (!seen.has(t.id)) report("toast", [t.kind, t.title, t.body ?? null]);
      seen = new Set(s.toasts.map((t) => t.id));
    });
    shell.listen("cli-files", () => report("cli-files", performance.now())).then(() => report("probe-ready", null));
  };
  ready();
})();
