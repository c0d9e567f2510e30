// python-docx, run on files these tests write, as an outside reader of .docx.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const READER = `
import docx, json, sys
d = docx.Document(sys.argv[1])
s = d.sections[0]
ns = {'w': 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'}
def para(p):
    pf = p.paragraph_format
    return {'text': p.text, 'style': p.style.name,
            'bold': [r.bold for r in p.runs], 'italic': [r.italic for r in p.runs],
            'line': p._p.xpath('string(./w:pPr/w:spacing/@w:line)'),
            'numbered': bool(p._p.xpath('./w:pPr/w:numPr')),
            'footnoteRefs': [int(x) for x in p._p.xpath('.//w:footnoteReference/@w:id')]}
notes = {}
part = next((r.target_part for r in d.part.rels.values() if r.reltype.endswith('/footnotes')), None)
if part is not None:
    from lxml import etree
    root = etree.fromstring(part.blob)
    for fn in root.findall('w:footnote', ns):
        i = int(fn.get('{%s}id' % ns['w']))
        if i > 0: notes[i] = ''.join(fn.itertext())
print(json.dumps({
  'paragraphs': [para(p) for p in d.paragraphs],
  'tables': [[[c.text for c in row.cells] for row in t.rows] for t in d.tables],
  'page': [s.page_width.twips, s.page_height.twips, str(s.orientation)],
  'margins': [s.top_margin.twips, s.right_margin.twips, s.bottom_margin.twips, s.left_margin.twips],
  'header': [p.text for p in s.header.paragraphs] if not s.header.is_linked_to_previous else None,
  'footer': [p.text for p in s.footer.paragraphs] if not s.footer.is_linked_to_previous else None,
  'footnotes': notes,
  'title': d.core_properties.title, 'author': d.core_properties.author,
  'pictures': len(d.inline_shapes),
  'pictureSizes': [[s.width, s.height] for s in d.inline_shapes],
}))
`;

export interface ReadBack {
  paragraphs: { text: string; style: string; bold: (boolean | null)[]; italic: (boolean | null)[]; line: string; numbered: boolean; footnoteRefs: number[] }[];
  tables: string[][][];
  page: [number, number, string];
  margins: number[];
  header: string[] | null;
  footer: string[] | null;
  footnotes: Record<string, string>;
  title: string;
  author: string;
  pictures: number;
  /** Each inline picture's width and height in EMU. */
  pictureSizes: [number, number][];
}

export function readWithPythonDocx(bytes: Uint8Array): ReadBack {
  const dir = mkdtempSync(path.join(tmpdir(), 'ostrane-docx-'));
  const file = path.join(dir, 'written.docx');
  writeFileSync(file, bytes);
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', READER, file], { encoding: 'utf8' }));
}

/** A .docx written by python-docx from a Python body that has `d` (the document) and `doc_path`. */
export function writeWithPythonDocx(body: string): Uint8Array {
  const dir = mkdtempSync(path.join(tmpdir(), 'ostrane-docx-'));
  const file = path.join(dir, 'made.docx');
  const script = `import docx, sys\nfrom docx.shared import Inches\ndoc_path = sys.argv[1]\nd = docx.Document()\n${body}\nd.save(doc_path)\n`;
  execFileSync('/usr/bin/python3', ['-c', script, file, dir]);
  return new Uint8Array(readFileSync(file));
}

/** The .docx of another program that the end-to-end tests open too. */
export function outsideDocx(): Uint8Array {
  const dir = mkdtempSync(path.join(tmpdir(), 'ostrane-docx-'));
  const file = path.join(dir, 'outside.docx');
  const script = path.resolve(import.meta.dirname, '../../../../../../tests/fixtures/outside_docx.py');
  execFileSync('/usr/bin/python3', [script, file]);
  return new Uint8Array(readFileSync(file));
}
