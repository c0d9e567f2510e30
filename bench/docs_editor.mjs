// Usage: node bench/docs_editor.mjs [build]   — the rich-text editor on a 100-page .docx.
//
// Through the test host in Chromium: opening a 100-page Word document until
// its pages are laid out (against python-docx reading the same file), typing
// at its end from key to painted character (95th percentile, against the
// same typing in a plain editable block of the same content; the target is
// one frame, 16 ms), and re-paginating after an edit on page 1 (against one
// full layout of the same content).
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { startPageSession } from '../tests/e2e/support.mjs';

const buildDir = path.resolve(process.argv[2] ?? path.join(import.meta.dirname, '../build'));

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
  const typingIn = async (selector) => {
    await session.page.locator(selector).click();
    await session.page.keyboard.press('Control+End');
    await session.act((sel) => {
      window.__typed = [];
      const el = document.querySelector(sel);
      el.addEventListener('keydown', (e) => {
        const start = e.timeStamp;
        requestAnimationFrame(() => setTimeout(() => window.__typed.push(performance.now() - start), 0));
      });
    }, selector);
    for (const ch of 'the quick brown fox jumps over the lazy dog again and again'.split('')) {
      await session.page.keyboard.type(ch);
      await session.page.waitForTimeout(20);
    }
    await session.page.waitForTimeout(200);
    return session.act(() => window.__typed);
  };
  const typed = await typingIn('.qz-doc');
  await session.act(() => {
    const plain = document.createElement('div');
    plain.id = 'plain-reference';
    plain.contentEditable = 'true';
    plain.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#fff;z-index:100';
    plain.innerHTML = document.querySelector('.qz-doc').innerHTML;
    document.body.appendChild(plain);
  });
  const plainTyped = await typingIn('#plain-reference');
  await session.act(() => document.getElementById('plain-reference').remove());
  const p95 = percentile(typed, 0.95);
  const plainP95 = percentile(plainTyped, 0.95);
  console.log(`typing at the end: p95 ${p95.toFixed(1)} ms key to paint (target 16 ms); plain editable block ${plainP95.toFixed(1)} ms; ratio ${(p95 / plainP95).toFixed(2)}`);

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
