// Runs inside the real velmo window (VELMO_TEST_PROBE, test builds). Mode
// "add": once the drawing and its markups are in, adds a cloud and a length
// through the page's own actions, reports "probe-added", then waits for the
// save the test sends as Ctrl+S and reports "probe-saved". Mode "check":
// reports "probe-reopened" with the markups the page shows.
// window_save.test.mjs puts the mode in place of `mode`.
const mode = "@MODE@";
const loadedDoc = (s) => s.docs.find((d) => d.meta && d.meta.load && d.meta.load.state === "ready");
const summary = (d) => ({
  dirty: d.meta.dirty,
  markups: d.markups.map((m) => ({ kind: m.kind, nm: m.nm, geom: m.geom })),
});

async function run() {
  const doc = await until(loadedDoc);
  // Two frames, so the sheet has been painted.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  if (mode === "check") {
    await delay(500);
    await report("probe-reopened", summary(doc));
    return;
  }
  const change = await window.__velmo.actions.addMarkups([
    { kind: "cloud", page: 0, geom: { t: "poly", pts: [[400, 400], [900, 400], [900, 700], [400, 700]] } },
    { kind: "length", page: 0, geom: { t: "poly", pts: [[200, 200], [900, 200]] } },
  ]);
  await report("probe-added", { dirty: change && change.meta.dirty, ...summary(await until(loadedDoc)) });
  const saved = await until((s) => {
    const d = s.docs.find((x) => x.id === doc.id);
    return d && d.markups.length === 2 && !d.meta.dirty && d;
  });
  await report("probe-saved", summary(saved));
}
