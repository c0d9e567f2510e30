// A comment typed in the review panel of the real window, then a click on the
// sheet: the probe selects a new cloud so the panel shows its fields, tells
// where the comment field and an empty part of the sheet are, and once the
// click has cleared the selection and every command has settled, reports the
// cloud's comment.
async function run() {
  await until((s) => s.docs.find((d) => d.view && d.meta.load.state === "ready"));
  const v = window.__velmo;
  v.markup.setTool("select");
  v.setState({ panel: true });
  const pts = [[400, 400], [700, 400], [700, 600], [400, 600]];
  const change = await v.actions.addMarkups([{ kind: "cloud", page: 0, geom: { t: "poly", pts } }]);
  const id = change.created[0];
  const field = await poll(() => document.querySelector('[data-testid="item-details"] [data-review-comment]'));
  const first = new Promise((resolve) =>
    window.addEventListener("pointermove", (e) => resolve([e.clientX, e.clientY]), { once: true, capture: true }),
  );
  await report("probe-armed", {});
  const client = await first;
  const f = field.getBoundingClientRect();
  const sheet = document.querySelector('[data-testid="sheet-view"]').getBoundingClientRect();
  await report("probe-ready", {
    client,
    field: [f.left + f.width / 2, f.top + f.height / 2],
    sheet: [sheet.left + sheet.width * 0.85, sheet.top + sheet.height * 0.85],
  });
  // The keys reach a busy page late: the test clicks away only once they all arrived.
  await poll(() => field.value === "@TYPED@" || null);
  await report("probe-typed", {});
  await until((s) => s.docs[0].sel.length === 0 && document.activeElement !== field);
  await v.actions.afterCommits();
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const m = v.getState().docs[0].markups.find((x) => x.id === id);
  await report("probe-done", { comment: m.comment });
}
