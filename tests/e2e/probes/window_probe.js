// Runs inside the real velmo window (VELMO_TEST_PROBE, test builds), in every
// frame at document end. The top frame drives the real bridge and reports what
// it saw through perf_report: "probe" once the page has drawn, "probe-late"
// after the navigation attempt. A sandboxed frame made here calls the channel
// directly, as a page of another origin would; the back end must not see it.
// window.test.mjs puts the address of its own HTTP server in place of `target`.
(() => {
  "use strict";
  const target = "@TARGET@";
  const foreignLabel = "probe-foreign";

  const post = (label, detail) =>
    fetch("ipc://localhost/perf_report", {
      method: "POST",
      body: JSON.stringify({ label, detail: detail === null ? null : JSON.stringify(detail) }),
      headers: { "Content-Type": "application/json", "X-Shell-Label": "main" },
    });

  if (window !== window.top) {
    // The other origin's attempt; its outcome goes back to the top frame.
    post(foreignLabel, null)
      .then(
        async (r) => ({ status: r.status, body: await r.text() }),
        (e) => ({ failed: String(e) }),
      )
      .then((result) => parent.postMessage({ probe: "foreign", origin: self.origin, bridge: "__SHELL__" in window, result }, "*"));
    return;
  }
  if (location.protocol !== "velmo:") return;

  const shell = window.__SHELL__;
  const report = (label, detail) => shell.invoke("perf_report", { label, detail: JSON.stringify(detail) });
  const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
  const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function drawn() {
    for (;;) {
      const img = document.querySelector(".start-art img");
      if (document.querySelector(".titlebar") && img && img.complete && img.naturalWidth > 0) break;
      await delay(50);
    }
    // Two frames, so what the DOM holds has been painted.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  }

  // The colour an element shows: its own background, else the nearest ancestor's.
  function shownColour(element) {
    for (let e = element; e; e = e.parentElement) {
      const colour = getComputedStyle(e).backgroundColor;
      if (colour && colour !== "transparent" && !/rgba\(.*,\s*0\)$/.test(colour)) return colour;
    }
    return null;
  }

  function area(selector) {
    const element = document.querySelector(selector);
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height, colour: shownColour(element) };
  }

  async function inlineScript() {
    let violation = null;
    const seen = (e) => (violation = e.violatedDirective);
    document.addEventListener("securitypolicyviolation", seen);
    const script = document.createElement("script");
    script.textContent = "window.__probeInlineRan = true;";
    document.head.append(script);
    await delay(100);
    document.removeEventListener("securitypolicyviolation", seen);
    return { ran: window.__probeInlineRan === true, violation };
  }

  function foreignFrame() {
    return new Promise((resolve) => {
      const frame = document.createElement("iframe");
      frame.setAttribute("sandbox", "allow-scripts");
      frame.srcdoc = "<!doctype html><title>other origin</title>";
      frame.style.display = "none";
      const timer = setTimeout(() => resolve({ timedOut: true }), 5000);
      window.addEventListener("message", function heard(e) {
        if (e.source !== frame.contentWindow || !e.data || e.data.probe !== "foreign") return;
        window.removeEventListener("message", heard);
        clearTimeout(timer);
        frame.remove();
        resolve(e.data);
      });
      document.body.append(frame);
    });
  }

  async function run() {
    await drawn();
    await report("probe", {
      viewport: { width: innerWidth, height: innerHeight, ratio: devicePixelRatio },
      titlebar: area(".titlebar"),
      start: area(".start"),
      buildInfo: await settle(shell.invoke("build_info")),
      maximize: await settle(shell.invoke("plugin:window|maximize")),
      inline: await inlineScript(),
      foreign: await foreignFrame(),
    });
    const before = location.href;
    location.href = target;
    await delay(1500);
    await report("probe-late", {
      before,
      after: location.href,
      // Last: with a window manager the window really goes away.
      minimize: await settle(shell.invoke("plugin:window|minimize")),
    });
  }

  run().catch((e) => report("probe-failed", String(e)));
})();
