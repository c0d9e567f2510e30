// Runs inside the real velmo window (VELMO_TEST_PROBE, test builds) started
// with --compare: once the comparison of the newer file with the older one has
// found its changes and the overlay picture is on the sheet, reports
// "probe-compared" with what the page shows.
async function run() {
  const doc = await until((s) => {
    const d = s.docs.find((x) => x.id === s.active);
    return d && d.compare && d.compare.changes && !d.compare.finding && d;
  });
  await until(() => {
    const canvas = document.querySelector('canvas[data-kind="main"]');
    return canvas && !canvas.hidden && (canvas.dataset.picture || "").includes(":overlay:") && canvas;
  });
  const s = window.__velmo.getState();
  await report("probe-compared", {
    mode: s.mode,
    name: doc.name,
    against: doc.compare.doc.name,
    kind: doc.compare.kind,
    show: doc.compare.show,
    changes: doc.compare.changes,
  });
}
