// Runs inside the ostrane window (OSTRANE_TEST_PROBE) for
// ostrane_docs_window.test.mjs: starts a text document of a few pages with a
// header, footer and page numbers, reports "docs-layout" with its sheets and
// the text that begins each page, gives the test a moment for a screenshot,
// then prints it to @DEST@ and reports "docs-printed" with the answer and the
// toasts shown.
const paragraph = (i) => `<p>Section ${i} ${"of the plan text ".repeat(18)}</p>`;

async function run() {
  await poll(() => window.__ostrane?.getState().ready && window.__qzdocs);
  const html = Array.from({ length: 26 }, (_, i) => paragraph(i + 1)).join("") +
    '<hr data-page-break="" class="qz-break"><h1>Closing words</h1><p>The end of the plan.</p>';
  const doc = window.__qzdocs.newDocument(html, "Window plan");
  window.__qzdocs.updateTextDoc(doc.id, { header: "Draft plan", footer: "Company", pageNumbers: true });
  let last = "";
  for (let stable = 0; stable < 5; await delay(100)) {
    const now = String(document.querySelectorAll(".qz-sheet").length) + document.querySelectorAll(".qz-page-start").length;
    stable = now === last ? stable + 1 : 0;
    last = now;
  }
  const sheets = [...document.querySelectorAll(".qz-sheet")].map((s) => s.innerText);
  const starts = [...document.querySelectorAll(".qz-doc .qz-page-start")].map((b) => b.innerText.slice(0, 40));
  const first = document.querySelector(".qz-doc > *").innerText.slice(0, 40);
  // How far each page start sits from the content top of the sheet it begins.
  const sheetTops = [...document.querySelectorAll(".qz-sheet")].map((s) => s.getBoundingClientRect().top);
  const margin = 25 * 96 / 25.4;
  const offsets = [...document.querySelectorAll(".qz-doc .qz-page-start")].map((b, i) => b.getBoundingClientRect().top - sheetTops[i + 1] - margin);
  // The screenshot shows the foot of the first sheet and the top of the second.
  document.querySelector(".qz-desk").scrollTop = document.querySelector(".qz-sheet").offsetHeight - 420;
  await delay(300);
  await report("docs-layout", { sheets, starts: [first, ...starts], offsets });
  await delay(4000);
  const printed = await window.__qzdocs.exportDocumentPdfTo(doc.id, "@DEST@", true);
  const toasts = window.__ostrane.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]);
  await report("docs-printed", { printed, toasts, kept: window.__ostrane.getState().tdocs.some((d) => d.id === doc.id) });
  const failed = await window.__qzdocs.exportDocumentPdfTo(doc.id, "/proc/no-such-folder/x.pdf", true);
  const after = window.__ostrane.getState();
  await report("docs-print-refused", {
    failed, toast: after.toasts.at(-1) && [after.toasts.at(-1).kind, after.toasts.at(-1).title],
    kept: after.tdocs.some((d) => d.id === doc.id), printing: after.printing, busy: after.busy,
  });
  // Two page breaks in a row leave an empty sheet between them.
  const breaks = window.__qzdocs.newDocument(
    '<p>First sheet</p><hr data-page-break="" class="qz-break"><hr data-page-break="" class="qz-break"><p>Third sheet</p>', "Breaks");
  last = "";
  for (let stable = 0; stable < 5; await delay(100)) {
    const now = String(document.querySelectorAll(".qz-sheet").length);
    stable = now === last ? stable + 1 : 0;
    last = now;
  }
  const shown = document.querySelectorAll(".qz-sheet").length;
  const made = await window.__qzdocs.exportDocumentPdfTo(breaks.id, "@DEST@.breaks.pdf", true);
  await report("docs-breaks-printed", { sheets: shown, printed: made });
}
