// Usage: xvfb-run -a dbus-run-session -- node bench/docs_print.mjs [build]
//
// Printing a 100-page text document to PDF in the PDF editor's real window
// (key press to file written, through the web view), against Chromium
// printing the same pages of the same text to PDF in the same run.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { endWindowDisplay, launchChromium, startWindow, startWindowDisplay } from '../tests/e2e/support.mjs';

const buildDir = path.resolve(process.argv[2] ?? path.join(import.meta.dirname, '../build'));
const section = (i) => `<h1>Section ${i}</h1>` + Array.from({ length: 13 }, (_, n) =>
  `<p>Paragraph ${n + 1} of section ${i}. ${'The plan sets out the work, its order and its cost. '.repeat(5)}</p>`).join('');
const html = Array.from({ length: 100 }, (_, i) => section(i + 1)).join('');

const children = [];
const { dir, display } = await startWindowDisplay('ostrane-print-bench-', children);
try {
  mkdirSync(path.join(dir, 'config', 'com.quennid.ostrane.test'), { recursive: true });
  writeFileSync(path.join(dir, 'config', 'com.quennid.ostrane.test', 'settings.json'), JSON.stringify({ onboarded: 1 }));
  writeFileSync(path.join(dir, 'body.html'), html);
  const dest = path.join(dir, 'printed.pdf');
  const probe = `(() => {
    if (window !== window.top || location.protocol !== "ostrane:") return;
    const shell = window.__SHELL__;
    const report = (label, detail) => shell.invoke("perf_report", { label, detail: JSON.stringify(detail) });
    const delay = (ms) => new Promise((r) => setTimeout(r, ms));
    (async () => {
      while (!(window.__ostrane?.getState().ready && window.__qzdocs)) await delay(50);
      const bytes = await shell.invoke("read_document_bytes", { path: ${JSON.stringify(path.join(dir, 'body.html'))} });
      const doc = window.__qzdocs.newDocument(new TextDecoder().decode(new Uint8Array(bytes)), "Long");
      for (let last = -1, stable = 0; stable < 5; await delay(100)) {
        const n = document.querySelectorAll(".qz-sheet").length;
        stable = n === last ? stable + 1 : 0;
        last = n;
      }
      const t = performance.now();
      const done = await window.__qzdocs.exportDocumentPdfTo(doc.id, ${JSON.stringify(dest)}, true);
      await report("bench-print", { ms: performance.now() - t, done, sheets: document.querySelectorAll(".qz-sheet").length });
    })().catch((e) => report("probe-failed", String(e)));
  })();`;
  const window = await startWindow({ display, dir, children, probe, app: 'ostrane', buildDir, env: { OSTRANE_PERF_EXIT: undefined } });
  let result = null;
  for (let i = 0; i < 3000 && !result; i++) {
    await new Promise((r) => setTimeout(r, 100));
    const line = (existsSync(window.log) ? readFileSync(window.log, 'utf8') : '').split('\n').find((l) => /^(bench-print|probe-failed)\t/.test(l));
    if (line) result = JSON.parse(line.split('\t')[2]);
  }
  const pages = Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [dest], { encoding: 'utf8' }))[1]);

  const browser = await launchChromium();
  const page = await browser.newPage();
  await page.setContent(`<style>body{font:11pt Carlito;line-height:1.15;margin:0} p{margin:0 0 8pt}</style>${html}`);
  const t = performance.now();
  await page.pdf({ path: path.join(dir, 'chromium.pdf'), format: 'A4', margin: { top: '25mm', right: '25mm', bottom: '25mm', left: '25mm' } });
  const reference = performance.now() - t;
  await browser.close();
  console.log(`print 100-page document to PDF: ${result.ms.toFixed(0)} ms for ${pages} pages (editor ${result.sheets}); Chromium prints the same text in ${reference.toFixed(0)} ms; ratio ${(result.ms / reference).toFixed(2)}`);
} finally {
  await endWindowDisplay(children, dir);
}
