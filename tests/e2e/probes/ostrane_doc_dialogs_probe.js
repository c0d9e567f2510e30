// Runs inside the ostrane window for ostrane_doc_dialogs_window.test.mjs: once
// the page is ready it opens the file the test names, shows the dialog the
// test names and reports "dialog-shown" with the card's place in the page.
async function run() {
  await until((s) => s.ready);
  const app = window.__ostrane;
  await app.actions.openPath(@FILE@);
  app.setState({ toasts: [], dialog: @DIALOG@ });
  const card = await poll(() => document.querySelector(".modal:has([data-dialog])"));
  await delay(800);
  const r = card.getBoundingClientRect();
  report("dialog-shown", { name: card.querySelector("[data-dialog]").dataset.dialog, x: r.x, y: r.y, w: r.width, h: r.height,
    text: card.textContent.slice(0, 400) });
}
