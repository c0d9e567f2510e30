// Runs inside the ostrane window (OSTRANE_TEST_PROBE) for
// ostrane_paper_window.test.mjs: asks print_to_pdf for paper that leaves
// nothing to print on, then for a print the web view fails (its file would be
// an existing folder), reporting "paper-refused" with each answer; a while
// later it asks the back end once more and reports "paper-after".
const answer = (call) => call.then(() => null, (e) => (e instanceof Error ? e.message : String(e)));

async function run() {
  await until((s) => s.ready);
  const papers = [
    [148, 210, [10, 80, 10, 80]],
    [0, 0, [0, 0, 0, 0]],
    [100, 100, [60, 60, 60, 60]],
  ];
  const refused = [];
  for (const [widthMm, heightMm, marginsMm] of papers)
    refused.push(await answer(shell.invoke("print_to_pdf", { dest: "@DIR@/refused.pdf", widthMm, heightMm, marginsMm })));
  const failed = await answer(shell.invoke("print_to_pdf", { dest: "@DIR@/taken", widthMm: 210, heightMm: 297, marginsMm: [10, 10, 10, 10] }));
  await report("paper-refused", { refused, failed });
  // The faulty outcome handling brought the program down about half a second after a failed print.
  await delay(3000);
  const after = await answer(shell.invoke("paths_exist", { paths: ["@DIR@/taken"] }).then((v) => report("paper-after", { exists: v })));
  if (after) await report("paper-after", { error: after });
}
