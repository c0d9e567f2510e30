// Runs inside the real velmo window (VELMO_TEST_PROBE, test builds) started
// with a drawing set and VELMO_TEST_PRINT_TO: adds a rectangle to sheet 2,
// prints the sheets the test puts in place of `list` through the Print dialog
// as a user would (These: and the list, then "Print…"), and reports
// "probe-printed" with the shell's word on how the print ended, the busy
// text seen while the sheets were prepared and the toasts shown after.
// output_window.test.mjs reads the printed PDF back.
const list = "@LIST@";

function type(input, value) {
  input.focus();
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

async function run() {
  const finished = new Promise((resolve) => shell.listen("shell:print-finished", resolve));
  await until((s) => s.docs.find((d) => d.meta && d.meta.load && d.meta.load.state === "ready"));
  await window.__velmo.actions.addMarkups([{ kind: "rect", page: 1, geom: { t: "rect", r: [330, 80, 200, 150] } }]);
  window.__velmo.setState({ dialog: "print" });
  const dialog = await until(() => document.querySelector('[role="dialog"][aria-label="Print"]'));
  type(dialog.querySelector('input[aria-label="Sheets to use"]'), list);
  await delay(100);
  const busy = [];
  const stop = setInterval(() => {
    const b = window.__velmo.getState().busy;
    if (b && !busy.includes(b)) busy.push(b);
  }, 5);
  [...dialog.querySelectorAll("button")].find((b) => b.textContent === "Print…").click();
  const outcome = await finished;
  clearInterval(stop);
  // The page's own listener shows the outcome too; let it run.
  await delay(200);
  const frame = document.querySelector('iframe[data-print="sheets"]');
  await report("probe-printed", {
    outcome,
    busy,
    alt: frame ? [...frame.contentDocument.images].map((i) => i.alt) : null,
    title: frame ? frame.contentDocument.title : null,
    dialog: window.__velmo.getState().dialog,
    toasts: window.__velmo.getState().toasts.map((t) => [t.title, t.body]),
  });
}
