// Runs inside the ostrane window (OSTRANE_TEST_PROBE) for
// ostrane_redaction_window.test.mjs: once the document named on the command
// line is open, shows it in the Annotate mode and reports "plain" with where
// the page is and where every "Secret" is on it; once the test has made the
// file @GO@ (after its first screenshot) marks every "Secret" with the
// redaction label, shows the marks with the preview off and reports "marked";
// 3 s later applies them and reports "applied" with the redaction report.
const go = @GO@;
const active = () => {
  const s = window.__ostrane.getState();
  return s.docs.find((d) => d.id === s.active);
};
const grow = (r) => [r[0] - 0.5, r[1] - 0.5, r[2] + 1, r[3] + 1];
const shown = () => {
  const r = document.querySelector('[data-pane=main] .page-box[data-page="1"]').getBoundingClientRect();
  return { page: [r.x, r.y, r.width, r.height], zoom: active().zoom, inner: [window.innerWidth, window.innerHeight] };
};

async function run() {
  await until((s) => s.ready && active() && active().pages.length > 0);
  const app = window.__ostrane;
  app.setState({ mode: "annotate", redactPreview: false });
  await delay(1500);
  const doc = active();
  const found = await shell.invoke("find_text", { doc: doc.id, query: "Secret", from: 0, count: 40, matchCase: false, wholeWord: true });
  const items = found.hits.map((h) => ({ uid: h.uid, rects: h.rects.map(grow), label: "[name]" }));
  report("plain", { ...shown(), rects: items.flatMap((i) => i.rects) });
  while (!(await shell.invoke("paths_exist", { paths: [go] }))[0]) await delay(50);
  await app.actions.edit({ kind: "addRedactions", items });
  await delay(1500);
  report("marked", { count: items.length, ...shown() });
  await delay(3000);
  await app.actions.edit({ kind: "applyRedactions", color: [0, 0, 0], clean: true });
  await delay(1500);
  report("applied", active().redaction);
}
