// Runs inside the ostrane window for ostrane_marks_window.test.mjs: opens the
// file the test names, adds a header, a Bates number and a watermark through
// the edit the marks dialog sends, and reports "marks-ready" once the page has
// had time to be drawn again.
const file = @FILE@;
const marks = {
  header: { left: "", center: "HEADER TEXT", right: "" },
  footer: { left: "", center: "", right: "{bates}" },
  watermark: { text: "CONFIDENTIAL", size: 90, color: [196, 48, 43], opacity: 0.6, rotation: 45, behind: false,
    font: "helvetica-bold", position: "center", tile: false, image: null },
  background: null, size: 14, color: [24, 29, 40], margin: 28, uids: [], start: 1,
  batesPrefix: "ABC", batesStart: 1, batesDigits: 6, date: "16/12/2026",
};

async function run() {
  await until((s) => s.ready);
  const app = window.__ostrane;
  await app.actions.openPath(file);
  const ok = await app.actions.edit({ kind: "addMarks", marks });
  // The whole page in view, so the footer's Bates number shows too.
  app.setState((s) => ({ toasts: [], docs: s.docs.map((d) => ({ ...d, fit: "page" })) }));
  await delay(2500);
  report("marks-ready", { ok, undo: app.getState().docs[0]?.undoLabel ?? null });
}
