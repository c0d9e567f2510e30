// Runs inside the first window of velmo or ostrane (VELMO_TEST_PROBE,
// OSTRANE_TEST_PROBE) for shell.test.mjs and ostrane_shell.test.mjs: reports
// through perf_report what later launches hand over. "probe-ready" with the
// page's size once it listens; "open-files" with each event's paths; "take" with every
// reply of take_cli_files, the page's own calls included (fetch is wrapped),
// and it takes the queue itself on "cli-files" so the jobs are seen whether
// or not the page takes them first.
(() => {
  "use strict";
  if (window !== window.top || !["velmo:", "ostrane:"].includes(location.protocol)) return;
  const shell = window.__SHELL__;
  const send = window.fetch.bind(window);
  const report = (label, detail) =>
    send("ipc://localhost/perf_report", {
      method: "POST",
      body: JSON.stringify({ label, detail: JSON.stringify(detail) }),
      headers: { "Content-Type": "application/json", "X-Shell-Label": "main" },
    });

  window.fetch = async (input, init) => {
    const response = await send(input, init);
    if (String(input).endsWith("/take_cli_files")) {
      const body = await response.clone().text();
      report("take", JSON.parse(body));
    }
    return response;
  };

  Promise.all([
    shell.listen("open-files", (paths) => report("open-files", paths)),
    shell.listen("cli-files", () => shell.invoke("take_cli_files", {}).catch(() => {})),
  ]).then(() => report("probe-ready", { width: window.innerWidth, height: window.innerHeight }));
})();
