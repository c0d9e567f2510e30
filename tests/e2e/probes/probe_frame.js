// The frame every window probe runs in (VELMO_TEST_PROBE or
// OSTRANE_TEST_PROBE, test builds); probeSource in ../support.mjs puts a
// probe's own lines in place of the marker below and the app's name (velmo
// or ostrane) in APP. It runs in that app's top frame only and gives the
// probe `shell`, `report` (a line in the perf log), `delay`, `poll` (until a
// test gives something) and `until` (the same, the test given the state of
// the app's store, which the page puts on `window.__<app>`); the probe
// defines `run`, and a failure of it is reported as "probe-failed".
(() => {
  "use strict";
  const APP = "@APP@";
  if (window !== window.top || location.protocol !== `${APP}:`) return;
  const shell = window.__SHELL__;
  const report = (label, detail) => shell.invoke("perf_report", { label, detail: JSON.stringify(detail) });
  const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function poll(test) {
    for (;;) {
      const found = test();
      if (found) return found;
      await delay(50);
    }
  }
  const until = (test) => poll(() => window[`__${APP}`] && test(window[`__${APP}`].getState()));

  /* @PROBE@ */

  run().catch((e) => report("probe-failed", String(e && e.stack ? e.stack : e)));
})();
