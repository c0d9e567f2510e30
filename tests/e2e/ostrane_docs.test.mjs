// The PDF editor's rich-text documents against the real back end, driven in
// Chromium through window.__qzdocs: opening each kind of file, saving back,
// pagination with headers and footers, bad input, and the crash copies.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startPageSession } from './support.mjs';

const python = (script, ...args) => execFileSync('/usr/bin/python3', ['-c', script, ...args], { encoding: 'utf8' });

/** A .docx as another program writes it: python-docx. */
const writeOutsideDocx = (file) =>
  execFileSync('/usr/bin/python3', [path.resolve(import.meta.dirname, '../fixtures/outside_docx.py'), file]);

/** A zip whose one part unpacks to 600 MB of zeros. */
function writeZipBomb(file) {
  python(`
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    with z.open('word/document.xml', 'w', force_zip64=False) as f:
        block = bytes(1 << 20)
        for _ in range(600): f.write(block)
`, file);
}

function readDocx(file) {
  return JSON.parse(python(`
import docx, json, sys
d = docx.Document(sys.argv[1])
s = d.sections[0]
print(json.dumps({'paragraphs': [[p.text, p.style.name] for p in d.paragraphs],
  'page': [s.page_width.twips, s.page_height.twips], 'footer': [p.text for p in s.footer.paragraphs]}))
`, file));
}

/** Paragraphs in the 9.5 MB web page, one a line as a page's source has them. */
const LONG_PAGE_PARAGRAPHS = 110_000;
const longParagraph = (i) => `<p>Paragraph ${i + 1} of the long page, with <b>a few bold words</b> and some plain text.</p>\n`;
const longPage = () => `<html><head><title>Long</title></head><body>\n${Array.from({ length: LONG_PAGE_PARAGRAPHS }, (_, i) => longParagraph(i)).join('')}</body></html>`;

let session;
let dir;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-docs-',
    viewport: { width: 1300, height: 1000 },
    prepare: (d) => {
      writeOutsideDocx(path.join(d, 'outside.docx'));
      writeZipBomb(path.join(d, 'bomb.docx'));
      writeFileSync(path.join(d, 'notzip.docx'), 'this is plain text pretending to be a document');
      writeFileSync(path.join(d, 'page.html'),
        '<html><head><meta charset="utf-8"><title>t</title><style>h1{color:red}</style><link rel="stylesheet" href="x.css">' +
        '<script>window.__ran = 1</script></head><body><h1>Kept</h1><script>window.__ran = 2</script>' +
        '<iframe src="about:blank"></iframe><object data="x.swf"></object><p onclick="window.__ran=3">text</p></body></html>');
      writeFileSync(path.join(d, 'notes.md'), '# Plan\r\n\r\n1) first\r\n2) second\r\n\r\n> quoted\r\n\r\n---\r\n**bold** *it*\r\n');
      writeFileSync(path.join(d, 'letter.txt'), 'Dear Sam,\nline two\n\n<Second> & last\n');
      writeFileSync(path.join(d, 'latin1.txt'), Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]));
      writeFileSync(path.join(d, 'utf16.txt'), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('Grüße aus Köln\n', 'utf16le')]));
      writeFileSync(path.join(d, 'big.html'), `<html><body>${'<p>filler text for a big page</p>'.repeat(1_600_000)}</body></html>`);
      writeFileSync(path.join(d, 'long.html'), longPage());
    },
  });
  // The document module loads after the page is ready.
  await session.page.waitForFunction(() => window.__qzdocs);
  dir = session.dir;
});
after(() => session?.close());

const docs = () => session.act(() => window.__ostrane.getState().tdocs.map((d) => ({ ...d })));
const active = () => session.act(() => {
  const s = window.__ostrane.getState();
  return s.tdocs.find((d) => d.id === s.tactive) ?? null;
});
const toasts = () => session.act(() => window.__ostrane.getState().toasts.map((t) => [t.kind, t.title, t.body]));
const clearToasts = () => session.clearToasts();
const open = (file) => session.act((p) => window.__qzdocs.openDocument(p), path.join(dir, file));
const closeAll = () => session.act(() => {
  for (const d of window.__ostrane.getState().tdocs) window.__qzdocs.closeTextDoc(d.id, true);
});

describe('opening', () => {
  test('a .docx of another program keeps headings, lists, tables, marks and pictures as data URLs', async () => {
    await open('outside.docx');
    const doc = await active();
    assert.equal(doc.title, 'outside');
    assert.equal(doc.dirty, false);
    const editor = session.page.locator('.qz-doc');
    assert.deepEqual(await editor.locator('h1').allInnerTexts(), ['Site plan', 'Scope']);
    assert.equal(await editor.locator('h1.title').innerText(), 'Site plan');
    assert.equal(await editor.locator('strong').innerText(), 'bold');
    assert.equal(await editor.locator('em').innerText(), 'italic');
    assert.equal(await editor.locator('ul li').innerText(), 'first point');
    assert.equal(await editor.locator('ol li').innerText(), 'first step');
    assert.deepEqual((await editor.locator('td').allInnerTexts()).map((t) => t.trim()), ['A1', '', '', 'B2']);
    assert.equal(await editor.locator('blockquote').innerText(), 'wise words');
    assert.match(await editor.locator('img').getAttribute('src'), /^data:image\/png;base64,iVBOR/);
    // The same path again shows the record already open.
    await open('outside.docx');
    assert.equal((await docs()).filter((d) => d.path === path.join(dir, 'outside.docx')).length, 1);
  });

  test('a web page loses scripts, styles, links, meta, frames and objects, and nothing of it runs', async () => {
    await open('page.html');
    const { html } = await active();
    assert.doesNotMatch(html, /<script|<style|<link|<meta|<iframe|<object|onclick/i);
    assert.match(html, /<h1>Kept<\/h1>/);
    assert.equal(await session.act(() => window.__ran), undefined);
  });

  test('Markdown and plain text follow their line rules', async () => {
    await open('notes.md');
    const md = await active();
    assert.equal(md.html, '<h1>Plan</h1>\n<ol>\n<li><p>first</p></li>\n<li><p>second</p></li>\n</ol>\n<blockquote><p>quoted</p></blockquote>\n<hr>\n<p><strong>bold</strong> <em>it</em></p>');
    await open('letter.txt');
    assert.equal((await active()).html, '<p>Dear Sam,<br>line two</p><p>&lt;Second&gt; &amp; last</p>');
  });

  test('bad files: the reason under "Could not open", nothing added, and the page still answers', async () => {
    await closeAll();
    await clearToasts();
    for (const [file, reason] of [
      ['notzip.docx', 'notzip.docx: it is not a Word document (.docx)'],
      ['bomb.docx', 'bomb.docx: it unpacks to more than a document can hold'],
      ['missing.md', 'missing.md: could not read file: No such file or directory'],
      ['big.html', 'big.html: that file is too large for the document editor (over 10 MB)'],
    ]) {
      await open(file);
      assert.deepEqual((await toasts()).at(-1), ['error', 'Could not open', reason]);
    }
    assert.deepEqual(await docs(), []);
    assert.equal(await session.act(() => 1 + 1), 2);
  });

  test('a 9.5 MB web page comes in whole, its progress shown, while the page keeps answering', { timeout: 600_000 }, async () => {
    assert.ok(longPage().length > 9.4 * 1024 * 1024 && longPage().length < 10 * 1024 * 1024);
    const seen = await session.act(async (file) => {
      // A timer that fires only while the page answers, and what the status line shows meanwhile.
      const during = { ticks: 0, progress: new Set() };
      const timer = setInterval(() => {
        during.ticks++;
        const shown = document.querySelector('.qz-doc-loading')?.textContent;
        if (shown) during.progress.add(shown);
      }, 50);
      let ticksAtOpen = 0;
      try {
        await window.__qzdocs.openDocument(file);
        ticksAtOpen = during.ticks;
        // The progress shows from the first frame after opening until the last paragraph is in.
        while (!during.progress.size || document.querySelector('.qz-doc-loading')) await new Promise((r) => setTimeout(r, 100));
      } finally {
        clearInterval(timer);
      }
      const paragraphs = document.querySelectorAll('.qz-doc > p');
      const s = window.__ostrane.getState();
      return { ticksAtOpen, ticks: during.ticks, progress: [...during.progress], count: paragraphs.length,
        first: paragraphs[0].textContent, last: paragraphs[paragraphs.length - 1].textContent,
        dirty: s.tdocs.find((d) => d.id === s.tactive).dirty, editable: document.querySelector('.qz-doc').isContentEditable };
    }, path.join(dir, 'long.html'));
    assert.equal(seen.count, LONG_PAGE_PARAGRAPHS);
    assert.equal(seen.first, 'Paragraph 1 of the long page, with a few bold words and some plain text.');
    assert.equal(seen.last, `Paragraph ${LONG_PAGE_PARAGRAPHS} of the long page, with a few bold words and some plain text.`);
    assert.equal(seen.dirty, false);
    assert.equal(seen.editable, true);
    // The timer kept firing while the file was read and while the editor filled.
    assert.ok(seen.ticksAtOpen >= 3, JSON.stringify(seen));
    assert.ok(seen.ticks - seen.ticksAtOpen >= 10, JSON.stringify(seen));
    assert.ok(seen.progress.length >= 2 && seen.progress.every((p) => /^Opening… \d+%$/.test(p)), JSON.stringify(seen.progress));
    await closeAll();
  });

  test('a file in another encoding opens with a warning, and a UTF-16 one as its text, saying so', async () => {
    await clearToasts();
    await open('latin1.txt');
    assert.equal((await active()).html, '<p>caf\uFFFD</p>');
    assert.deepEqual((await toasts()).at(-1), ['info', 'Opened with a few changes',
      '1 byte sequence(s) are not UTF-8 text: each shows as \uFFFD.']);
    await open('utf16.txt');
    assert.equal((await active()).html, '<p>Grüße aus Köln</p>');
    assert.deepEqual((await toasts()).at(-1), ['info', 'Opened as UTF-16 text', 'The file was read as UTF-16 text; it is saved back as UTF-8.']);
    await closeAll();
  });
});

describe('saving', () => {
  test('a .docx written by us opens in python-docx with the same paragraphs, styles, paper and footer', async () => {
    const id = await session.act(() => window.__qzdocs.newDocument('<h1>Scope</h1><p>Body text</p><blockquote><p>Said</p></blockquote>', 'Scope').id);
    await session.act((i) => window.__qzdocs.updateTextDoc(i, (d) => ({
      pageNumbers: true, footer: 'Plan', setup: { ...d.setup, size: 'Letter', orientation: 'landscape' },
    })), id);
    const file = path.join(dir, 'out', 'scope.docx');
    mkdirSync(path.dirname(file), { recursive: true });
    assert.equal(await session.act(([i, p]) => window.__qzdocs.saveDocumentTo(i, p), [id, file]), true);
    const read = readDocx(file);
    assert.deepEqual(read.paragraphs, [['Scope', 'Heading 1'], ['Body text', 'Normal'], ['Said', 'Quote']]);
    assert.deepEqual(read.page, [15840, 12240]);
    assert.match(read.footer[0], /^Plan {3}Page /);
    const saved = await active();
    assert.deepEqual([saved.path, saved.title, saved.dirty], [file, 'scope', false]);
    assert.deepEqual((await toasts()).at(-1), ['success', 'Saved', 'scope.docx']);
  });

  test('.md and .txt round-trip what they were opened with', async () => {
    for (const [name, text] of [
      ['round.md', '# Plan\n\n**bold** and *it*\n\n- a\n- b\n\n1. one\n2. two\n\n> quoted\n\n---\n'],
      ['round.txt', 'First line\nsecond line\n\nNext paragraph\n'],
    ]) {
      writeFileSync(path.join(dir, name), text);
      await open(name);
      const { id } = await active();
      const back = path.join(dir, 'out', name);
      assert.equal(await session.act(([i, p]) => window.__qzdocs.saveDocumentTo(i, p), [id, back]), true);
      assert.equal(readFileSync(back, 'utf8'), text, name);
    }
  });

  test('a destination that cannot be written keeps the document and says why', async () => {
    const id = await session.act(() => window.__qzdocs.newDocument('<p>keep me</p>', 'Kept').id);
    await clearToasts();
    assert.equal(await session.act((i) => window.__qzdocs.saveDocumentTo(i, '/no/such/folder/x.docx'), id), false);
    const [kind, title, body] = (await toasts()).at(-1);
    assert.deepEqual([kind, title], ['error', 'Could not save']);
    assert.match(body, /^could not write file: /);
    const kept = await active();
    assert.deepEqual([kept.id, kept.dirty, kept.path], [id, true, null]);
    assert.match(kept.html, /keep me/);
    await closeAll();
  });

  test('making a PDF in the browser is refused by the test host, which cannot print the page the browser shows', async () => {
    const id = await session.act(() => window.__qzdocs.newDocument('<h1>Printed</h1><p>Body text</p>', 'Printed').id);
    await clearToasts();
    const dest = path.join(dir, 'printed.pdf');
    assert.equal(await session.act(([i, p]) => window.__qzdocs.exportDocumentPdfTo(i, p), [id, dest]), false);
    assert.deepEqual((await toasts()).at(-1), ['error', 'Could not make the PDF',
      'the test host cannot print the page open in the browser, only its own start page: print in the app\'s window']);
    assert.equal(existsSync(dest), false);
    await closeAll();
  });
});

describe('templates', () => {
  test('each template starts a document with its title; an unknown id starts the first', async () => {
    const made = await session.act(() =>
      ['letter', 'memo', 'report', 'invoice', 'resume', 'minutes', 'no-such-template'].map((t) => {
        const d = window.__qzdocs.newFromTemplate(t);
        return [d.title, d.dirty];
      }));
    assert.deepEqual(made, [['Letter', true], ['Memo', true], ['Report', true], ['Invoice', true], ['Résumé', true],
      ['Meeting notes', true], ['Untitled document', false]]);
    await closeAll();
  });
});

/** Each sheet's box and each page-start block's top, in page pixels. */
const layout = () => session.act(() => {
  const sheets = [...document.querySelectorAll('.qz-sheet')].map((s) => {
    const r = s.getBoundingClientRect();
    return { top: r.top, height: r.height, width: r.width, header: s.querySelector('.qz-sheet-header')?.innerText ?? null,
      footer: s.querySelector('.qz-sheet-footer')?.innerText ?? null };
  });
  const starts = [...document.querySelectorAll('.qz-doc .qz-page-start')].map((b) => b.getBoundingClientRect().top);
  const status = document.querySelector('.qz-doc-status')?.innerText ?? '';
  return { sheets, starts, status };
});

async function settled() {
  let last = '';
  for (let i = 0; i < 40; i++) {
    await session.page.waitForTimeout(100);
    const now = JSON.stringify(await layout());
    if (now === last) return JSON.parse(now);
    last = now;
  }
  return JSON.parse(last);
}

const PX_PER_MM = 96 / 25.4;
const paragraphs = (n, words = 40) =>
  Array.from({ length: n }, (_, i) => `<p>Paragraph ${i + 1} ${'word '.repeat(words)}</p>`).join('');

describe('pagination', () => {
  test('landscape Letter sheets, with the header, footer and "Page n of 3" on every sheet', async () => {
    const id = await session.act((html) => window.__qzdocs.newDocument(html, 'Breaks').id,
      '<p>one</p><hr data-page-break="" class="qz-break"><p>two</p><hr data-page-break="" class="qz-break"><p>three</p>');
    await session.act((i) => window.__qzdocs.updateTextDoc(i, (d) => ({
      header: 'Draft plan', footer: 'Company', pageNumbers: true, setup: { ...d.setup, size: 'Letter', orientation: 'landscape' },
    })), id);
    const { sheets, status } = await settled();
    assert.equal(sheets.length, 3);
    for (const [i, sheet] of sheets.entries()) {
      assert.ok(Math.abs(sheet.width - 279.4 * PX_PER_MM) < 1 && Math.abs(sheet.height - 215.9 * PX_PER_MM) < 1, JSON.stringify(sheet));
      assert.equal(sheet.header, 'Draft plan');
      assert.match(sheet.footer, new RegExp(`^Company\\s+Page ${i + 1} of 3$`));
    }
    assert.match(status, /3 pages/);
    assert.match(status, /Letter landscape, 215\.9 × 279\.4 mm/);
    await closeAll();
  });

  test('long text breaks at the same blocks at 100 % and 150 %, each start at its sheet\'s content top', async () => {
    const tall = `<p>${'tall '.repeat(2500)}</p>`;
    await session.act((html) => window.__qzdocs.newDocument(html, 'Long'), paragraphs(40) + tall + paragraphs(5));
    const margin = 25 * PX_PER_MM;
    const check = (found, zoom) => {
      const { sheets, starts } = found;
      assert.ok(starts.length >= 3 && sheets.length > starts.length, `${sheets.length} sheets, ${starts.length} starts`);
      const contentTops = sheets.map((sheet) => sheet.top + margin * zoom);
      starts.forEach((top, i) => {
        const nearest = Math.min(...contentTops.map((c) => Math.abs(c - top)));
        assert.ok(nearest < 1.5, `page start ${i + 1} at ${top} is ${nearest} px from a sheet's content top`);
      });
      return starts.length;
    };
    const atOne = check(await settled(), 1);
    // The paragraph taller than a page stays where it begins: it is no page start.
    const tallIsStart = await session.act(() => document.querySelectorAll('.qz-doc > p')[40].classList.contains('qz-page-start'));
    assert.equal(tallIsStart, false);
    await session.page.keyboard.press('Control+=');
    await session.page.keyboard.press('Control+=');
    await session.page.keyboard.press('Control+=');
    await session.page.keyboard.press('Control+=');
    await session.page.keyboard.press('Control+=');
    const atOneAndHalf = await settled();
    assert.match(atOneAndHalf.status, /150%/);
    assert.equal(check(atOneAndHalf, 1.5), atOne);
    await closeAll();
  });

  test('two page breaks in a row leave an empty page between them', async () => {
    await session.act(() => window.__qzdocs.newDocument(
      '<p>before</p><hr data-page-break="" class="qz-break"><hr data-page-break="" class="qz-break"><p>after</p>', 'Empty page'));
    assert.equal((await settled()).sheets.length, 3);
    await closeAll();
  });

  test('the contents block lists each heading with the page it begins on', async () => {
    await session.act(() => window.__qzdocs.newDocument(
      '<p>intro</p><h1>First</h1><hr data-page-break="" class="qz-break"><h2>Second</h2><hr data-page-break="" class="qz-break"><h1>Third</h1><h3> </h3>', 'Contents'));
    await settled();
    await session.page.locator('.qz-doc p').first().click();
    await session.page.getByRole('button', { name: 'Insert or update a table of contents from the headings' }).click();
    const entries = () => session.page.locator('.qz-doc nav.qz-toc .qz-toc-entry').allInnerTexts();
    await session.page.waitForFunction(() => document.querySelectorAll('.qz-doc nav.qz-toc .qz-toc-entry').length > 0);
    assert.deepEqual((await entries()).map((t) => t.replace(/[\s.]+/g, ' ').trim()), ['First 1', 'Second 2', 'Third 3']);
    // The record follows once typing pauses.
    await session.page.waitForFunction(() => window.__ostrane.getState().tdocs.at(-1).html.includes('data-toc'));
    assert.match((await active()).html, /data-entries="\[\{&quot;level&quot;:1,&quot;text&quot;:&quot;First&quot;,&quot;page&quot;:1\}/);
    await closeAll();
  });

  test('deleting the only footnote reference removes its note and the notes section', async () => {
    await session.act(() => window.__qzdocs.newDocument(
      '<p>Claim<sup data-footnote-ref="fa" class="qz-fnref"></sup> rest</p><section data-footnotes="" class="qz-footnotes"><p data-footnote="fa">Source</p></section>', 'Notes'));
    await session.page.locator('.qz-doc sup.qz-fnref').click();
    await session.page.keyboard.press('Delete');
    await session.page.waitForFunction(() => !window.__ostrane.getState().tdocs.at(-1).html.includes('data-footnotes'));
    assert.doesNotMatch((await active()).html, /Source|data-footnote/);
    await closeAll();
  });
});

/** Which top-level blocks begin a sheet, each with its top in the flow, and the number of sheets. */
const pageStarts = () => session.act(() => {
  const doc = document.querySelector('.qz-doc');
  const flowTop = doc.getBoundingClientRect().top;
  const starts = [...doc.children].flatMap((b, i) => (b.classList.contains('qz-page-start') ? [[i, Math.round(b.getBoundingClientRect().top - flowTop)]] : []));
  return { sheets: document.querySelectorAll('.qz-sheet').length, starts };
});

async function settledStarts() {
  let last = '';
  for (let i = 0; i < 40; i++) {
    await session.page.waitForTimeout(100);
    const now = JSON.stringify(await pageStarts());
    if (now === last) return JSON.parse(now);
    last = now;
  }
  return JSON.parse(last);
}

describe('pagination while typing', () => {
  test('after edits on several pages the sheets begin where they do for the same text opened afresh', async () => {
    const blocks = Array.from({ length: 60 }, (_, i) =>
      i % 17 === 5 ? '<hr data-page-break="" class="qz-break">' : i % 11 === 3 ? `<h2>Part ${i}</h2>` : `<p>Block ${i} ${'text '.repeat(20 + ((i * 37) % 90))}</p>`);
    blocks.splice(30, 0, `<p>${'tall '.repeat(2500)}</p>`);
    await session.act((html) => window.__qzdocs.newDocument(html, 'Typing'), blocks.join(''));
    const initial = await settledStarts();
    assert.ok(initial.starts.length >= 6, JSON.stringify(initial));
    const paragraph = (n) => session.page.locator('.qz-doc > p').nth(n);
    const edits = [
      ['typing at the end', async () => {
        await session.page.locator('.qz-doc').click();
        await session.page.keyboard.press('Control+End');
        await session.page.keyboard.type(' and more words at the end of it all');
        // Enough new lines to need another sheet.
        for (let i = 0; i < 40; i++) {
          await session.page.keyboard.press('Enter');
          await session.page.keyboard.type(`line ${i}`);
        }
      }],
      ['a long sentence on the second page', async () => {
        await paragraph(8).click();
        await session.page.keyboard.press('End');
        await session.page.keyboard.type(' This sentence is long enough to take a few more lines on its page. '.repeat(3));
      }],
      ['a paragraph split and a page break in the middle', async () => {
        await paragraph(20).click();
        await session.page.keyboard.press('Home');
        await session.page.keyboard.press('Enter');
        await session.page.keyboard.press('Control+Enter');
      }],
      ['a page start emptied', async () => {
        const start = session.page.locator('.qz-doc > p.qz-page-start').nth(2);
        await start.click();
        await session.page.keyboard.press('End');
        await session.page.keyboard.press('Shift+Home');
        await session.page.keyboard.press('Backspace');
      }],
      ['a paragraph on the first page joined to the next', async () => {
        await paragraph(1).click();
        await session.page.keyboard.press('End');
        await session.page.keyboard.press('Delete');
      }],
      // Most keys leave every block below as it was, and some add a line.
      ['words typed into the first page, a few lines of them', async () => {
        await paragraph(0).click();
        await session.page.keyboard.press('Home');
        await session.page.keyboard.type('Words typed one key at a time, which now and then push the rest down a line. '.repeat(3));
      }],
    ];
    const marker = await session.act(() => window.__ostrane.getState().tdocs.at(-1).html);
    let before = marker;
    for (const [what, edit] of edits) {
      await edit();
      const edited = await settledStarts();
      // The record follows once typing pauses.
      await session.page.waitForFunction((old) => window.__ostrane.getState().tdocs.at(-1).html !== old, before);
      before = await session.act(() => window.__ostrane.getState().tdocs.at(-1).html);
      const id = await session.act((html) => window.__qzdocs.newDocument(html, 'Afresh').id, before);
      const afresh = await settledStarts();
      await session.act((i) => window.__qzdocs.closeTextDoc(i, true), id);
      assert.deepEqual(edited, afresh, what);
      assert.notDeepEqual(edited, initial, what);
      await settledStarts();
    }
    await closeAll();
  });
});

/** A 100-page document: a heading and thirteen paragraphs of five lines or so a page. */
const hundredPages = () => Array.from({ length: 100 }, (_, page) => `<h1>Section ${page + 1}</h1>` +
  Array.from({ length: 13 }, (_, n) => `<p>Paragraph ${n + 1} of section ${page + 1}. ${'The plan sets out the work, its order and its cost. '.repeat(5)}</p>`).join('')).join('');

describe('pagination after an edit on the first page', () => {
  test('of a 100-page document measures the blocks of a page or two, and the pages begin where they do afresh', async () => {
    await session.act((html) => window.__qzdocs.newDocument(html, 'Long'), hundredPages());
    const initial = await settledStarts();
    assert.ok(initial.starts.length >= 90, JSON.stringify(initial.starts.length));
    // A word leaves every page as it was; the sentence moves the page breaks
    // of the pages below, which must all be found again.
    const edits = [
      ['a word that fits on its line', 'one ', true],
      ['a sentence that adds lines and moves every block below', 'A new opening sentence that pushes everything after it further down the page. '.repeat(4), false],
    ];
    for (const [what, text, pagesStay] of edits) {
      // Counts the top-level blocks whose box is read until the pages come to rest.
      const measured = await session.act(async (typed) => {
        const doc = document.querySelector('.qz-doc');
        const own = Element.prototype.getBoundingClientRect;
        const blocks = new Set();
        Element.prototype.getBoundingClientRect = function () {
          if (this.parentElement === doc) blocks.add(this);
          return own.call(this);
        };
        try {
          window.getSelection().collapse(doc.querySelector('p').firstChild, 10);
          document.execCommand('insertText', false, typed);
          for (let i = 0; i < 20; i++) await new Promise((r) => requestAnimationFrame(r));
        } finally {
          Element.prototype.getBoundingClientRect = own;
        }
        return blocks.size;
      }, text);
      const blocksPerPage = 14;
      if (pagesStay) assert.ok(measured <= 3 * blocksPerPage, `${what}: ${measured} blocks measured`);
      const edited = await settledStarts();
      const html = await session.act(() => document.querySelector('.qz-doc').editor.getHTML());
      const id = await session.act((h) => window.__qzdocs.newDocument(h, 'Afresh').id, html);
      const afresh = await settledStarts();
      await session.act((i) => window.__qzdocs.closeTextDoc(i, true), id);
      // The same blocks begin the same sheets; tops this far down agree to the pixel they round to.
      assert.equal(edited.sheets, afresh.sheets, what);
      assert.deepEqual(edited.starts.map(([block]) => block), afresh.starts.map(([block]) => block), what);
      edited.starts.forEach(([block, top], i) => assert.ok(Math.abs(top - afresh.starts[i][1]) <= 1, `${what}: block ${block} at ${top}, afresh ${afresh.starts[i][1]}`));
    }
    await closeAll();
  });
});

describe('crash copies', () => {
  test('every dirty document is copied to this run\'s folder every 30 s, shown or not, and closing one without saving drops its copy', async () => {
    await session.page.clock.install();
    await session.page.reload();
    // The document module loads after the page is ready.
    await session.page.waitForFunction(() => window.__ostrane?.getState().ready && window.__qzdocs);
    // From here the clock moves only when the test moves it: the copies' 30 s
    // count from the module's start, and a slow run's own seconds (the
    // documents made, the wait for the disk below) would count too.
    await session.page.clock.pauseAt((await session.act(() => Date.now())) + 50);
    const [behind] = await session.act(() => [
      window.__qzdocs.newDocument('<p>words behind</p>', 'Behind: test').id,
      window.__qzdocs.newDocument('<p>unsaved words</p>', 'Crash: test').id,
    ]);
    const recovery = path.join(session.config, 'com.quennid.ostrane.test', 'recovery');
    // Earlier tests of this run have left copies of their own in the run's folder.
    const copies = (name) => (existsSync(recovery) ? readdirSync(recovery) : [])
      .map((run) => path.join(recovery, run, name)).filter(existsSync);
    const shown = '2-Crash_ test.html';
    const hidden = `${behind}-Behind_ test.html`;
    await session.page.clock.runFor(29_000);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual([...copies(shown), ...copies(hidden)], []);
    await session.page.clock.runFor(2_000);
    for (let i = 0; i < 50 && !(copies(shown).length && copies(hidden).length); i++) await new Promise((r) => setTimeout(r, 100));
    assert.match(readFileSync(copies(shown)[0], 'utf8'), /unsaved words/);
    assert.match(readFileSync(copies(hidden)[0], 'utf8'), /words behind/);
    await session.act((id) => window.__qzdocs.closeTextDoc(id, true), behind);
    for (let i = 0; i < 50 && copies(hidden).length; i++) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(copies(hidden), []);
    assert.equal(copies(shown).length, 1);
  });
});

test('the copies every earlier run left are offered at start, come back as unsaved documents, and move to this run', async () => {
  const runs = ['20200101-090000-4242', '20200102-090000-4343'];
  let recovery = '';
  const later = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-docs-later-',
    prepare: (d) => {
      recovery = path.join(d, 'config', 'com.quennid.ostrane.test', 'recovery');
      for (const [i, run] of runs.entries()) {
        mkdirSync(path.join(recovery, run), { recursive: true });
        writeFileSync(path.join(recovery, run, `3-Old plan ${i + 1}.html`), `<p>words from crash ${i + 1}</p>`);
      }
    },
  });
  try {
    await later.page.waitForFunction(() => window.__ostrane.getState().toasts.some((t) => t.action?.label === 'Bring back'));
    const offer = await later.act(() => {
      const t = window.__ostrane.getState().toasts.find((x) => x.action?.label === 'Bring back');
      t.action.run();
      return [t.kind, t.title, t.body];
    });
    assert.deepEqual(offer, ['info', 'Unsaved documents can be brought back', '2 documents from earlier sessions were not saved before they ended.']);
    await later.page.waitForFunction(() => window.__ostrane.getState().tdocs.length === 2);
    const docs = await later.act(() => window.__ostrane.getState().tdocs);
    assert.deepEqual(docs.map((d) => [d.title, d.dirty, d.path]), [['Old plan 1', true, null], ['Old plan 2', true, null]]);
    assert.match(docs[0].html, /words from crash 1/);
    // The earlier runs' folders go once their copies are held by this run.
    for (let i = 0; i < 50 && readdirSync(recovery).some((r) => runs.includes(r)); i++) await new Promise((r) => setTimeout(r, 100));
    const [now, ...others] = readdirSync(recovery);
    assert.deepEqual(others, []);
    assert.deepEqual(readdirSync(path.join(recovery, now)).sort(), docs.map((d) => `${d.id}-Old plan ${d.title.at(-1)}.html`).sort());
  } finally {
    await later.close();
  }
});
