// Usage: node bench/docs_import.mjs [build] [sizes in MB, default 1,2,9.5]   — opening long web pages as documents.
//
// Through the test host in Chromium: for a generated web page of each size
// (one paragraph a source line), the time from asking to open it until every
// paragraph is in the editor and its pages are laid out, the longest time the
// page did not answer meanwhile (its longest task), and how often a 50 ms
// timer fired meanwhile against how often it would have on an idle page.
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { startPageSession } from '../tests/e2e/support.mjs';

const positional = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const buildDir = path.resolve(positional[0] ?? path.join(import.meta.dirname, '../build'));
const sizes = (positional[1] ?? '1,2,9.5').split(',').map(Number);

const paragraph = (i) => `<p>Paragraph ${i + 1} of the long page, with <b>a few bold words</b> and some plain text.</p>\n`;
function writePage(file, mb) {
  const parts = [];
  let chars = 0;
  while (chars < mb * 1024 * 1024) {
    const p = paragraph(parts.length);
    parts.push(p);
    chars += p.length;
  }
  writeFileSync(file, `<html><body>\n${parts.join('')}</body></html>`);
  return parts.length;
}

const counts = new Map();
const session = await startPageSession({
  app: 'ostrane',
  prefix: 'ostrane-import-bench-',
  buildDir,
  prepare: (dir) => sizes.forEach((mb) => counts.set(mb, writePage(path.join(dir, `page-${mb}.html`), mb))),
});
try {
  await session.page.waitForFunction(() => window.__qzdocs);
  for (const mb of sizes) {
    const r = await session.act(async (file) => {
      const tasks = [];
      const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration)));
      observer.observe({ entryTypes: ['longtask'] });
      let ticks = 0;
      const timer = setInterval(() => ticks++, 50);
      const t = performance.now();
      await window.__qzdocs.openDocument(file);
      // In once the progress has gone and the sheets have stopped changing.
      let last = -1;
      for (let stable = 0; stable < 3; ) {
        await new Promise((resolve) => requestAnimationFrame(resolve));
        const n = document.querySelectorAll('.qz-sheet').length;
        stable = n === last && !document.querySelector('.qz-doc-loading') ? stable + 1 : 0;
        last = n;
      }
      const ms = performance.now() - t;
      clearInterval(timer);
      observer.disconnect();
      const paragraphs = document.querySelectorAll('.qz-doc > p').length;
      for (const d of window.__ostrane.getState().tdocs) window.__qzdocs.closeTextDoc(d.id, true);
      return { ms, paragraphs, pages: last, longest: Math.max(0, ...tasks), ticks, idleTicks: Math.floor(ms / 50) };
    }, path.join(session.dir, `page-${mb}.html`));
    console.log(`open a ${mb} MB web page: ${(r.ms / 1000).toFixed(1)} s to ${r.paragraphs} of ${counts.get(mb)} paragraphs on ${r.pages} pages; ` +
      `longest task ${r.longest.toFixed(0)} ms; a 50 ms timer fired ${r.ticks} times of ${r.idleTicks}`);
  }
} finally {
  await session.close();
}
