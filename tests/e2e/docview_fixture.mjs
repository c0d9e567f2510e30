// A small A4 document written out by hand for the document view's tests:
// every page has a black block at a known place, a short bar whose place
// tells the pages apart, and the words "Page n" to select.
import { writePdf } from './support.mjs';

export const A4 = [595, 842];
/** The black block of every page, in page points from the top-left corner: [x, y, w, h]. */
export const BLOCK = [100, 100, 200, 100];
/** The bar of page n (1-based): it moves right by 40 points a page. */
export const bar = (n) => [50 + 40 * n, 400, 30, 40];
/** Where the words "Page n" are drawn (baseline at y 300 from the top, 36 points high). */
export const WORDS = [100, 270, 120, 40];

const rectOp = ([x, y, w, h], pageH) => `${x} ${pageH - y - h} ${w} ${h} re f`;

/** Writes `count` A4 pages; `rotate` maps a 1-based page number to its /Rotate. */
export function writeA4Document(file, count, rotate = {}) {
  const [w, h] = A4;
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', null, '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const kids = [];
  for (let n = 1; n <= count; n++) {
    const content = [`0 g`, rectOp(BLOCK, h), rectOp(bar(n), h), `BT /F1 36 Tf 100 ${h - 300} Td (Page ${n}) Tj ET`].join('\n');
    const pageId = objects.length + 1;
    kids.push(`${pageId} 0 R`);
    const turn = rotate[n] ? ` /Rotate ${rotate[n]}` : '';
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${h}]${turn} /Resources << /Font << /F1 3 0 R >> >> /Contents ${pageId + 1} 0 R >>`,
    );
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${count} >>`;
  writePdf(file, objects, '1.4');
}
