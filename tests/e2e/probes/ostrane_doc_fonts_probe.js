// Runs inside the ostrane window (OSTRANE_TEST_PROBE) for
// ostrane_doc_fonts_window.test.mjs: starts a text document with a line in
// each of @FAMILIES@, waits until the window has loaded their shipped faces,
// prints it to @DEST@ and reports "doc-fonts-printed" with the faces found
// loaded, the answer and the toasts shown.
const families = @FAMILIES@;
const loaded = () =>
  families.filter((family) => [...document.fonts].some((f) =>
    f.family.replace(/"/g, "") === family && f.status === "loaded" && f.weight === "400" && f.style === "normal"));

async function run() {
  await poll(() => window.__ostrane?.getState().ready && window.__qzdocs);
  const html = families.map((family) => `<p><span style="font-family: ${family}">A line set in ${family}</span></p>`).join("");
  const doc = window.__qzdocs.newDocument(html, "Font lines");
  await poll(() => loaded().length === families.length || null);
  const before = loaded();
  const printed = await window.__qzdocs.exportDocumentPdfTo(doc.id, "@DEST@", true);
  const toasts = window.__ostrane.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]);
  await report("doc-fonts-printed", { loaded: before, printed, toasts });
}
