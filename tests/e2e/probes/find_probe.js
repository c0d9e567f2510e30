// Runs inside the real velmo window (VELMO_TEST_PROBE, test builds): once the
// drawing is in, opens the find bar, searches for "A-101", waits until the
// sheet is painted with its hits drawn, and reports "probe-find" with where
// each hit mark is on screen. window_find.test.mjs reads the report and the
// window's screenshot.
const readyDoc = (s) => s.docs.find((d) => d.meta && d.meta.load && d.meta.load.state === "ready" && d.view);
const marks = () =>
  [...document.querySelectorAll(".find-hit")].map((el) => {
    const r = el.getBoundingClientRect();
    return { current: el.classList.contains("current"), rect: [r.x, r.y, r.width, r.height] };
  });

async function run() {
  const doc = await until(readyDoc);
  window.__velmo.find.openFind();
  await window.__velmo.find.runSearch("A-101", doc.id);
  const now = await until((s) => {
    const d = s.docs.find((x) => x.id === doc.id);
    return d && d.search && d.search.done && d.search.index >= 0 && d;
  });
  // The focus on the hit zooms in; wait until the sharp picture is there.
  await until(() => document.querySelector(".find-hit.current") && !document.querySelector(".sheet-opening"));
  await delay(1200);
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const status = document.querySelector('[data-testid="find-status"]');
  await report("probe-find", {
    hits: now.search.hits.map((h) => h.page),
    page: window.__velmo.getState().docs.find((x) => x.id === doc.id).page,
    status: status ? status.textContent : null,
    marks: marks(),
    sheet: (() => {
      const r = document.querySelector('[data-testid="sheet-view"]').getBoundingClientRect();
      return [r.x, r.y, r.width, r.height];
    })(),
    inner: [window.innerWidth, window.innerHeight],
  });
}
