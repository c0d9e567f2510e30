// Runs inside the ostrane window for ostrane_marks_window.test.mjs: opens the
// file the test names with the whole page in view, the offer to recognise
// its text dismissed, and reports "plain-drawn" with where the page is; once the test has made the file @GO@ (after its
// first screenshot) it adds a header, a Bates number and a watermark through
// the edit the marks dialog sends and reports "marks-ready" once the page has
// had time to be drawn again, with where the engine's text of the page puts
// the header and the Bates number.
const file = @FILE@;
const go = @GO@;
const marks = {
  header: { left: "", center: "HEADER TEXT", right: "" },
  footer: { left: "", center: "", right: "{bates}" },
  watermark: { text: "CONFIDENTIAL", size: 90, color: [196, 48, 43], opacity: 0.6, rotation: 45, behind: false,
    font: "helvetica-bold", position: "center", tile: false, image: null },
  background: null, size: 14, color: [24, 29, 40], margin: 28, uids: [], start: 1,
  batesPrefix: "ABC", batesStart: 1, batesDigits: 6, date: "16/12/2026",
};

const shown = () => {
  const d = window.__ostrane.getState().docs[0];
  const r = document.querySelector('[data-pane=main] .page-box[data-page="1"]').getBoundingClientRect();
  return { page: [r.x, r.y, r.width, r.height], zoom: d.zoom, inner: [window.innerWidth, window.innerHeight] };
};

/** The union of the page-space boxes of `words` in the page's text, or null when it is not there. */
function boxOf(text, words) {
  const at = text.chars.indexOf(words);
  if (at < 0) return null;
  const boxes = text.boxes.slice(at, at + words.length).filter(([, , w, h]) => w > 0 && h > 0);
  const x0 = Math.min(...boxes.map((b) => b[0]));
  const y0 = Math.min(...boxes.map((b) => b[1]));
  return [x0, y0, Math.max(...boxes.map((b) => b[0] + b[2])) - x0, Math.max(...boxes.map((b) => b[1] + b[3])) - y0];
}

async function run() {
  await until((s) => s.ready);
  const app = window.__ostrane;
  await app.actions.openPath(file);
  app.setState((s) => ({ toasts: [], docs: s.docs.map((d) => ({ ...d, fit: "page" })) }));
  // A page without text is offered text recognition over its foot, where the Bates number goes.
  for (let i = 0; i < 60 && !document.querySelector(".scan-offer"); i++) await delay(50);
  document.querySelector('.scan-offer button[aria-label="Dismiss"]')?.click();
  await delay(2500);
  report("plain-drawn", shown());
  while (!(await shell.invoke("paths_exist", { paths: [go] }))[0]) await delay(50);
  const ok = await app.actions.edit({ kind: "addMarks", marks });
  app.setState({ toasts: [] });
  await delay(2500);
  const d = app.getState().docs[0];
  const text = await shell.invoke("page_text", { doc: d.id, uid: d.pages[0].uid });
  report("marks-ready", { ok, undo: d.undoLabel ?? null, ...shown(), header: boxOf(text, "HEADER TEXT"), bates: boxOf(text, "ABC000001") });
}
