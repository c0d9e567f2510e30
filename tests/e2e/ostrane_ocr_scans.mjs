// Scanned pages for the editor's text recognition tests: a page of known text
// drawn by poppler and written back as one picture per page, so the page has
// no text of its own.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { parsePpm, writePdf } from './support.mjs';

export const KNOWN_WORDS = ['DRAWING', 'REVIEW', 'NORTH', 'ELEVATION', 'SHEET', '4102'];

/** A file of `pages` A4 pages, each a 150 dpi picture of the known text. */
export function writeScan(file, pages) {
  const dir = path.dirname(file);
  const text = path.join(dir, 'known-text.pdf');
  const content = 'BT /F1 28 Tf 72 700 Td (DRAWING REVIEW) Tj 0 -60 Td (NORTH ELEVATION) Tj 0 -60 Td (SHEET 4102) Tj ET';
  writePdf(text, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
  execFileSync('pdftoppm', ['-r', '150', '-singlefile', text, path.join(dir, 'known-text')]);
  const ppm = readFileSync(path.join(dir, 'known-text.ppm'));
  const { width, height } = parsePpm(ppm);
  const pixels = deflateSync(ppm.subarray(ppm.length - width * height * 3)).toString('latin1');
  const kids = Array.from({ length: pages }, (_, i) => `${3 + 2 * i} 0 R`).join(' ');
  const draw = 'q 595 0 0 842 0 0 cm /Im1 Do Q';
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`];
  const image = 3 + 2 * pages;
  for (let i = 0; i < pages; i++)
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${4 + 2 * i} 0 R /Resources << /XObject << /Im1 ${image} 0 R >> >> >>`,
      `<< /Length ${draw.length} >>\nstream\n${draw}\nendstream`,
    );
  objects.push(
    `<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceRGB /BitsPerComponent 8 ` +
      `/Filter /FlateDecode /Length ${pixels.length} >>\nstream\n${pixels}\nendstream`,
  );
  writePdf(file, objects);
  return file;
}
