import { describe, expect, it } from 'vitest';
import { docxBytes } from './docxExport';
import { docxToHtml } from './docxImport';
import { cleanHtml } from './htmlImport';
import { markdownToHtml, toMarkdown } from './markdown';
import { copyOfDefaultSetup, type TextDoc } from './model';
import { htmlToText, textToHtml } from './plainText';
import { zipProblem } from './zipCheck';
import { outsideDocx, readWithPythonDocx, writeWithPythonDocx } from './testing/pythonDocx';
import { htmlOfFile } from './conversions';
import { bytesBase64 } from './bytes';
import { pictureSize } from './pictureSize';

const record = (html: string, patch: Partial<TextDoc> = {}): TextDoc => ({
  id: 1, path: null, title: 'Plan', html, setup: copyOfDefaultSetup(), header: '', footer: '', pageNumbers: false,
  dirty: true, substitutions: [], ...patch,
});

const PNG_1x1 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

describe('Markdown in', () => {
  it.each([
    ['# Plan', '<h1>Plan</h1>'],
    ['###### Deep', '<h6>Deep</h6>'],
    ['####### Seven', '<p>####### Seven</p>'],
    ['1) first', '<ol>\n<li><p>first</p></li>\n</ol>'],
    ['- a\n- b', '<ul>\n<li><p>a</p></li>\n<li><p>b</p></li>\n</ul>'],
    ['- a\n1. b', '<ul>\n<li><p>a</p></li>\n</ul>\n<ol>\n<li><p>b</p></li>\n</ol>'],
    ['> said', '<blockquote><p>said</p></blockquote>'],
    ['---', '<hr>'],
    [' *** ', '<hr>'],
    ['a\r\n\r\nb\rc', '<p>a</p>\n<p>b</p>\n<p>c</p>'],
    ['**bold** and *it* and `x<y`', '<p><strong>bold</strong> and <em>it</em> and <code>x&lt;y</code></p>'],
    ['[site](https://a.example/x) [bad](javascript:alert(1))', '<p><a href="https://a.example/x">site</a> [bad](javascript:alert(1))</p>'],
    ['<script>x</script>', '<p>&lt;script&gt;x&lt;/script&gt;</p>'],
  ])('%j', (md, html) => expect(markdownToHtml(md)).toBe(html));
});

describe('Markdown out', () => {
  it('writes headings, paragraphs, quotes, code, rules, nested lists and tables', () => {
    const html =
      '<h2>Title</h2><p><strong>b</strong> <em>i</em> <code>c</code> <a href="https://x.example">l</a><br>next</p>' +
      '<blockquote><p> quoted </p></blockquote><pre><code>a = 1</code></pre><hr>' +
      '<ul><li><p>one</p><ol><li><p>deep</p></li><li><p>deeper</p></li></ol></li><li><p>two</p></li></ul>' +
      '<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>';
    expect(toMarkdown(html)).toBe(
      '## Title\n\n**b** *i* `c` [l](https://x.example)\nnext\n\n> quoted\n\n```\na = 1\n```\n\n---\n\n' +
        '- one\n  1. deep\n  2. deeper\n- two\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n',
    );
  });

  it('writes a table inside a cell into that cell, not among the outer rows', () => {
    const html = '<table><tr><th>Item</th><th>Parts</th></tr>' +
      '<tr><td>Door</td><td><table><tr><td>hinge</td><td>2</td></tr><tr><td>handle</td><td>1</td></tr></table></td></tr>' +
      '<tr><td>Window</td><td>glass</td></tr></table>';
    expect(toMarkdown(html)).toBe('| Item | Parts |\n| --- | --- |\n| Door | hinge 2 handle 1 |\n| Window | glass |\n');
  });

  it('round-trips headings, lists, quotes and inline marks', () => {
    const md = '# Plan\n\n**bold** and *it*\n\n- a\n- b\n\n1. one\n2. two\n\n> quoted\n\n---\n';
    expect(toMarkdown(markdownToHtml(md))).toBe(md);
  });
});

describe('plain text', () => {
  it('makes paragraphs at blank lines and breaks at single line breaks, escaped', () => {
    expect(textToHtml('one\r\ntwo\n\n\n<three> & four\n')).toBe('<p>one<br>two</p><p>&lt;three&gt; &amp; four</p>');
  });

  it('round-trips paragraphs and line breaks', () => {
    const text = 'First line\nsecond line\n\nNext paragraph\n';
    expect(htmlToText(textToHtml(text))).toBe(text);
  });
});

describe('HTML in', () => {
  it('drops what runs, styles or fetches, and keeps the body', async () => {
    const page =
      '<html><head><meta charset="utf-8"><style>p{}</style><link rel="stylesheet" href="x.css"><script>evil()</script></head>' +
      '<body><h1 onclick="evil()">Kept</h1><script>evil()</script><iframe src="x"></iframe><object data="x"></object>' +
      '<p>text <a href="javascript:evil()">link</a> <img src="x.png" onerror="evil()"></p></body></html>';
    const body = await cleanHtml(page);
    expect(body).not.toMatch(/script|style|<link|<meta|iframe|object|onclick|onerror|javascript/i);
    expect(body).toContain('<h1>Kept</h1>');
    expect(body).toContain('<img src="x.png">');
  });
});

describe('bad files', () => {
  it.each([
    ['empty', new Uint8Array()],
    ['text', new TextEncoder().encode('just some text, not a zip at all')],
  ])('a %s .docx is refused as not a Word document', async (_, bytes) => {
    await expect(docxToHtml(bytes)).rejects.toThrow('it is not a Word document (.docx)');
  });

  it('a package whose parts unpack beyond the limit is refused before unpacking', async () => {
    const docx = writeWithPythonDocx("d.add_paragraph('x')");
    expect(zipProblem(docx)).toBeNull();
    expect(zipProblem(docx, 1000)).toBe('it unpacks to more than a document can hold');
  });

  it('a package that understates what a part unpacks to is refused with a sentence', async () => {
    const docx = writeWithPythonDocx("d.add_paragraph('understated')");
    const view = new DataView(docx.buffer, docx.byteOffset, docx.byteLength);
    const name = new TextEncoder().encode('word/document.xml');
    // Every central directory entry of the main part gets one byte less than it holds.
    for (let at = 0; at + 46 < docx.length; at++) {
      if (view.getUint32(at, true) !== 0x02014b50) continue;
      const length = view.getUint16(at + 28, true);
      if (length === name.length && name.every((b, i) => docx[at + 46 + i] === b)) view.setUint32(at + 24, view.getUint32(at + 24, true) - 1, true);
    }
    await expect(docxToHtml(docx)).rejects.toThrow('the file is damaged: its parts do not unpack as the package says');
  });

  it.each([
    ['little-endian', [0xff, 0xfe], (c: number) => [c & 0xff, c >> 8]],
    ['big-endian', [0xfe, 0xff], (c: number) => [c >> 8, c & 0xff]],
  ])('a %s UTF-16 text file opens as its text and says how it was read', async (_, bom, unit) => {
    const text = 'Grüße\nzweite Zeile';
    const bytes = new Uint8Array([...bom, ...[...text].flatMap((ch) => unit(ch.charCodeAt(0)))]);
    const opened = await htmlOfFile('letter.txt', bytes);
    expect(opened.html).toBe('<p>Grüße<br>zweite Zeile</p>');
    expect(opened.warnings).toEqual([]);
    expect(opened.note).toBe('The file was read as UTF-16 text; it is saved back as UTF-8.');
  });

  it('a Latin-1 text file opens with its other letters replaced and a warning', async () => {
    const { html, warnings } = await htmlOfFile('old.txt', new Uint8Array([0x63, 0x61, 0x66, 0xe9]));
    expect(html).toBe('<p>caf\uFFFD</p>');
    expect(warnings).toHaveLength(1);
    expect((await htmlOfFile('new.txt', new TextEncoder().encode('café \uFFFD'))).warnings).toEqual([]);
  });
});

describe('.docx in', () => {
  it('a file made by python-docx keeps headings, lists, tables, bold, italic and pictures', async () => {
    const bytes = outsideDocx();
    const { html } = await docxToHtml(bytes);
    expect(html).toContain('<h1 class="title">Site plan</h1>');
    expect(html).toContain('<h1>Scope</h1>');
    expect(html).toContain('<strong>bold</strong>');
    expect(html).toContain('<em>italic</em>');
    expect(html).toMatch(/<ul><li>first point<\/li><\/ul>/);
    expect(html).toMatch(/<ol><li>first step<\/li><\/ol>/);
    expect(html).toContain('<blockquote>wise words</blockquote>');
    expect(html).toMatch(/<table>.*A1.*B2.*<\/table>/s);
    expect(html).toMatch(/<img src="data:image\/png;base64,iVBOR/);
  });
});

describe('picture sizes', () => {
  const bytes = (...parts: number[][]) => new Uint8Array(parts.flat());
  const be32 = (n: number) => [n >>> 24, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
  const le16 = (n: number) => [n & 255, n >> 8];
  const le32 = (n: number) => [...le16(n & 0xffff), ...le16(n >>> 16)];
  it.each([
    ['PNG', bytes([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10], [0, 0, 0, 13], [73, 72, 68, 82], be32(1200), be32(34))],
    ['GIF', bytes([0x47, 0x49, 0x46, 0x38, 0x39, 0x61], le16(1200), le16(34))],
    ['BMP', bytes([0x42, 0x4d], new Array(16).fill(0), le32(1200), le32(-34 >>> 0))],
    // A JPEG whose size comes after an APP0 segment.
    ['JPEG', bytes([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xc0, 0, 11, 8], [0, 34], [0x04, 0xb0], [1, 1, 0x11, 0])],
  ])('%s gives its own width and height', (_, file) => expect(pictureSize(file)).toEqual({ width: 1200, height: 34 }));

  it('a .docx round trip keeps every picture at the size the document shows it, to the pixel', async () => {
    // A 120 x 80 picture shown 2 in wide, and the same at its own size.
    const docx = writeWithPythonDocx(`
import struct, zlib
def chunk(kind, data): return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
raw = b''.join(b'\\x00' + b'\\x80\\x40\\x20' * 120 for _ in range(80))
png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 120, 80, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
open(sys.argv[2] + '/p.png', 'wb').write(png)
d.add_picture(sys.argv[2] + '/p.png', width=Inches(2))
d.add_paragraph('between')
d.add_picture(sys.argv[2] + '/p.png')`);
    const pixels = (sizes: [number, number][]) => sizes.map(([w, h]) => [Math.round(w / 9525), Math.round(h / 9525)]);
    const before = pixels(readWithPythonDocx(docx).pictureSizes);
    // python-docx shows a picture of no stated size at 72 dpi: 120 x 80 px is 160 x 107 at 96.
    expect(before).toEqual([[192, 128], [160, 107]]);
    const { html } = await docxToHtml(docx);
    expect(Array.from(html.matchAll(/<img [^>]*width="(\d+)" height="(\d+)"/g), (m) => [Number(m[1]), Number(m[2])])).toEqual(before);
    expect(pixels(readWithPythonDocx(await docxBytes(record(html))).pictureSizes)).toEqual(before);
  });

  it('a picture wider than the column is written at the column width with its shape kept', async () => {
    const wide = bytesBase64(bytes([0x47, 0x49, 0x46, 0x38, 0x39, 0x61], le16(2000), le16(1000), new Array(20).fill(0)));
    const read = readWithPythonDocx(await docxBytes(record(`<p><img src="data:image/gif;base64,${wide}"></p>`)));
    // A4 with 25 mm margins leaves 160 mm of text width.
    const column = (160 * 96) / 25.4;
    expect(read.pictureSizes).toEqual([[Math.round(column) * 9525, Math.round(column / 2) * 9525]]);
  });
});

describe('.docx out, read back by python-docx', () => {
  it('keeps paragraphs, heading styles, marks, lists, tables and line spacing', () => {
    const html =
      '<h1 class="title">Site plan</h1><h2>Scope</h2><p style="line-height: 1.5">Plain <strong>bold</strong> <em>italic</em></p>' +
      '<ul><li><p>point</p><ul><li><p>sub-point</p></li></ul></li></ul><ol><li><p>step</p></li></ol>' +
      '<blockquote><p>quoted</p></blockquote><table><tr><th><p>H</p></th><td><p>V</p></td></tr><tr><td></td><td><p>x</p></td></tr></table>' +
      `<p><img src="data:image/png;base64,${PNG_1x1}" width="40"></p>`;
    return docxBytes(record(html)).then((bytes) => {
      const read = readWithPythonDocx(bytes);
      const [title, scope, plain, point, sub, step, quote] = read.paragraphs;
      expect([title.text, title.style]).toEqual(['Site plan', 'Title']);
      expect([scope.text, scope.style]).toEqual(['Scope', 'Heading 2']);
      expect(plain.text).toBe('Plain bold italic');
      expect(plain.bold).toEqual([null, true, null, null]);
      expect(plain.italic).toEqual([null, null, null, true]);
      expect(plain.line).toBe('360');
      expect([point.text, point.numbered, sub.text, sub.numbered, step.text, step.numbered]).toEqual(['point', true, 'sub-point', true, 'step', true]);
      expect([quote.text, quote.style]).toEqual(['quoted', 'Quote']);
      expect(read.tables).toEqual([[['H', 'V'], ['', 'x']]]);
      expect(read.pictures).toBe(1);
      expect([read.title, read.author]).toEqual(['Plan', 'Ostrane']);
    });
  });

  it.each([
    ['A4', 'portrait', [11906, 16838, 'PORTRAIT (0)']],
    ['Letter', 'landscape', [15840, 12240, 'LANDSCAPE (1)']],
    ['Legal', 'portrait', [12240, 20160, 'PORTRAIT (0)']],
    ['A5', 'landscape', [11906, 8391, 'LANDSCAPE (1)']],
  ] as const)('%s %s paper in twentieths of a point', async (size, orientation, page) => {
    const doc = record('<p>x</p>', { setup: { ...copyOfDefaultSetup(), size, orientation, margins: { top: 10, right: 15, bottom: 20, left: 25 } } });
    const read = readWithPythonDocx(await docxBytes(doc));
    expect(read.page).toEqual(page);
    expect(read.margins).toEqual([567, 851, 1134, 1418]);
  });

  it('writes the header, and a footer with the page fields', async () => {
    const read = readWithPythonDocx(await docxBytes(record('<p>x</p>', { header: 'Draft', footer: 'Plan', pageNumbers: true })));
    expect(read.header).toEqual(['Draft']);
    expect(read.footer?.[0]).toMatch(/^Plan {3}Page .* of /);
    const bare = readWithPythonDocx(await docxBytes(record('<p>x</p>')));
    expect([bare.header, bare.footer]).toEqual([null, null]);
  });

  it('numbers footnotes by first reference and leaves out the unreferenced', async () => {
    const html =
      '<p>One<sup data-footnote-ref="B" class="qz-fnref"></sup> two<sup data-footnote-ref="A" class="qz-fnref"></sup> again<sup data-footnote-ref="B" class="qz-fnref"></sup></p>' +
      '<section data-footnotes="" class="qz-footnotes"><p data-footnote="A">Note A</p><p data-footnote="B">Note B</p><p data-footnote="C">Note C</p></section>';
    const read = readWithPythonDocx(await docxBytes(record(html)));
    expect(read.paragraphs[0].footnoteRefs).toEqual([1, 2, 1]);
    expect(read.footnotes).toEqual({ 1: 'Note B', 2: 'Note A' });
    expect(read.paragraphs.map((p) => p.text)).not.toContain('Note C');
  });

  it('turns page breaks and rules into page breaks, and an empty body into one paragraph', async () => {
    const read = readWithPythonDocx(await docxBytes(record('<p>a</p><hr data-page-break="" class="qz-break"><p>b</p><hr><p>c</p>')));
    expect(read.paragraphs.map((p) => p.text)).toEqual(['a', '\n', 'b', '\n', 'c']);
    expect(readWithPythonDocx(await docxBytes(record(''))).paragraphs.map((p) => p.text)).toEqual(['']);
  });

  it('what we write reads back through our own import with the same blocks', async () => {
    const html = '<h1>Scope</h1><p><strong>bold</strong> <em>it</em></p><ul><li><p>a</p></li></ul><blockquote><p>q</p></blockquote>';
    const back = (await docxToHtml(await docxBytes(record(html)))).html;
    expect(back).toBe('<h1>Scope</h1><p><strong>bold</strong> <em>it</em></p><ul><li>a</li></ul><blockquote>q</blockquote>');
    // A quote as the converter gives it, text right inside, is written too.
    expect((await docxToHtml(await docxBytes(record(back)))).html).toBe(back);
  });
});
