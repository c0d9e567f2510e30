// Usage: node bench/docs_editor.mjs [build] [rounds] [--trace=FILE]   — the rich-text editor on a 100-page .docx.
//
// Through the test host in Chromium: opening a 100-page Word document until
// its pages are laid out (against python-docx reading the same file), typing
// at its end and on its first page from key to painted character (median and
// 95th percentile, against the same typing in a plain editable block of the
// same content in the same run; the target is within 1.1 × the plain block's
// at both), and
// re-paginating after an edit on page 1 (against one full layout of the same
// content). Each typing runs `rounds` times (3 unless told), the editor and
// the plain block taking turns, so a loaded machine shows as the spread
// between rounds. With --trace, a Chromium trace of the typing is
// written to FILE and the main thread's time per key is broken down by kind
// of work, for the editor and for the plain block.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { startPageSession } from '../tests/e2e/support.mjs';
import { traceBreakdown } from './trace_breakdown.mjs';

const traceArg = process.argv.find((a) => a.startsWith('--trace='));
const positional = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const buildDir = path.resolve(positional[0] ?? path.join(import.meta.dirname, '../build'));
const rounds = Math.max(1, Number(positional[1] ?? 3));
const traceFile = traceArg ? path.resolve(traceArg.slice('--trace='.length)) : null;
const TYPED = 'the quick brown fox jumps over the lazy dog again and again';

function makeDocx(file) {
  execFileSync('/usr/bin/python3', ['-c', `
import sys, docx
d = docx.Document()
for page in range(100):
    d.add_heading(f'Section {page + 1}', 1)
    for n in range(13):
        p = d.add_paragraph(f'Paragraph {n + 1} of section {page + 1}. ' + 'The plan sets out the work, its order and its cost. ' * 5)
        if n == 2: p.add_run(' An important point.').bold = True
d.save(sys.argv[1])
`, file]);
}

const pythonRead = (file) => {
  const t = performance.now();
  execFileSync('/usr/bin/python3', ['-c', 'import sys, docx; d = docx.Document(sys.argv[1]); print(len(d.paragraphs))', file]);
  return performance.now() - t;
};

const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

const session = await startPageSession({ app: 'ostrane', prefix: 'ostrane-docs-bench-', buildDir, prepare: (dir) => makeDocx(path.join(dir, 'long.docx')) });
try {
  const file = path.join(session.dir, 'long.docx');
  const opened = await session.act(async (p) => {
    // The document module loads with the page's deferred parts.
    while (!window.__qzdocs) await new Promise((r) => setTimeout(r, 20));
    const t = performance.now();
    await window.__qzdocs.openDocument(p);
    let last = -1;
    for (let stable = 0; stable < 3; ) {
      await new Promise((r) => requestAnimationFrame(r));
      const n = document.querySelectorAll('.qz-sheet').length;
      stable = n === last && n > 1 ? stable + 1 : 0;
      last = n;
    }
    return { ms: performance.now() - t, pages: last };
  }, file);
  const reference = pythonRead(file);
  console.log(`open 100-page .docx: ${opened.ms.toFixed(0)} ms to ${opened.pages} laid-out pages; python-docx reads it in ${reference.toFixed(0)} ms; ratio ${(opened.ms / reference).toFixed(2)}`);

  // Key to painted character: from the key event to the frame after the change.
  const AT_THE_END = ['Control+End'];
  const ON_THE_FIRST_PAGE = ['Control+Home', 'ArrowDown', 'End'];
  const typingIn = async (selector, mark, place) => {
    await session.page.locator(selector).click();
    for (const key of place) await session.page.keyboard.press(key);
    await session.act(([sel, name]) => {
      window.__typed = [];
      window.__onKey = (e) => {
        const start = e.timeStamp;
        performance.mark(`${name}-start`);
        requestAnimationFrame(() => setTimeout(() => {
          performance.mark(`${name}-end`);
          window.__typed.push(performance.now() - start);
        }, 0));
      };
      document.querySelector(sel).addEventListener('keydown', window.__onKey);
    }, [selector, mark]);
    for (const ch of TYPED.split('')) {
      await session.page.keyboard.type(ch);
      await session.page.waitForTimeout(20);
    }
    await session.page.waitForTimeout(200);
    return session.act((sel) => {
      document.querySelector(sel).removeEventListener('keydown', window.__onKey);
      return window.__typed;
    }, selector);
  };
  const typingInPlainBlock = async (place, mark) => {
    await session.act(() => {
      const plain = document.createElement('div');
      plain.id = 'plain-reference';
      plain.contentEditable = 'true';
      plain.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#fff;z-index:100';
      plain.innerHTML = document.querySelector('.qz-doc').innerHTML;
      document.body.appendChild(plain);
    });
    const typed = await typingIn('#plain-reference', mark, place);
    await session.act(() => document.getElementById('plain-reference').remove());
    return typed;
  };
  const spread = (values) => `p50 ${percentile(values, 0.5).toFixed(1)} ms, p95 ${percentile(values, 0.95).toFixed(1)} ms`;
  const ratio = (typed, plain) => [0.5, 0.95]
    .map((p) => `p${Math.round(p * 100)} ${(percentile(typed, p) / percentile(plain, p)).toFixed(2)}`).join(', ');
  /** The typing rounds at `place`, the editor's keys marked `<mark>-doc`, the plain block's `<mark>-plain`. */
  const typingRounds = async (where, place, mark) => {
    const editorAll = [];
    const plainAll = [];
    for (let round = 1; round <= rounds; round++) {
      const typed = await typingIn('.qz-doc', `${mark}-doc`, place);
      const plainTyped = await typingInPlainBlock(place, `${mark}-plain`);
      editorAll.push(...typed);
      plainAll.push(...plainTyped);
      console.log(`typing ${where}, round ${round}: ${spread(typed)} key to paint; plain editable block ${spread(plainTyped)}; ratios ${ratio(typed, plainTyped)}`);
    }
    console.log(`typing ${where}: ${spread(editorAll)} key to paint; plain editable block ${spread(plainAll)}; ratios ${ratio(editorAll, plainAll)} (target 1.1 at both)`);
    return { where, mark, keys: editorAll.length };
  };
  if (traceFile) await session.browser.startTracing(session.page, { path: traceFile, categories: ['devtools.timeline', 'blink', 'blink.user_timing', 'v8', 'disabled-by-default-devtools.timeline', 'toplevel'] });
  const typings = [
    await typingRounds('at the end', AT_THE_END, 'end-key'),
    // Above every page start, each key moves all the blocks after it.
    await typingRounds('on the first page', ON_THE_FIRST_PAGE, 'top-key'),
  ];
  if (traceFile) {
    const events = JSON.parse((await session.browser.stopTracing()).toString('utf8'));
    console.log(`trace in ${traceFile}; the page's main thread from the key event to the frame drawn, mean per key:`);
    for (const { where, mark, keys } of typings) {
      for (const [title, name] of [['editor', `${mark}-doc`], ['plain editable block', `${mark}-plain`]]) {
        console.log(`  typing ${where}, ${title}`);
        for (const [what, ms] of traceBreakdown(events, keys, name)) console.log(`    ${what.padEnd(36)} ${ms.toFixed(2).padStart(7)} ms`);
      }
    }
  }

  // Re-pagination after an edit on page 1, against one full layout of the same flow.
  const repaginated = await session.act(async () => {
    const starts = () => [...document.querySelectorAll('.qz-page-start')].map((b) => b.getBoundingClientRect().top).join();
    const before = starts();
    const flow = document.querySelector('.qz-flow');
    const t0 = performance.now();
    flow.style.width = `${flow.clientWidth - 1}px`;
    void flow.offsetHeight;
    flow.style.width = '';
    void flow.offsetHeight;
    const layout = (performance.now() - t0) / 2;
    const first = document.querySelector('.qz-doc p');
    const sel = window.getSelection();
    sel.collapse(first.firstChild, 0);
    const t = performance.now();
    document.execCommand('insertText', false, 'A new opening sentence that pushes everything after it further down the page. '.repeat(4));
    for (let i = 0; i < 120 && starts() === before; i++) await new Promise((r) => requestAnimationFrame(r));
    return { ms: performance.now() - t, layout };
  });
  console.log(`re-paginate after an edit on page 1: ${repaginated.ms.toFixed(1)} ms; one full layout ${repaginated.layout.toFixed(1)} ms; ratio ${(repaginated.ms / repaginated.layout).toFixed(2)}`);
} finally {
  await session.close();
}
