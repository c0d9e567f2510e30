// The long document the organiser's test and benchmark share: `count` A4
// pages, each with its number in large type and a few lines of text, so
// every thumbnail differs and costs a real render.
import { writePdf } from './support.mjs';

export function writeManyPages(file, count) {
  const kids = Array.from({ length: count }, (_, i) => `${3 + i * 2} 0 R`).join(' ');
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${count} >>`];
  for (let i = 0; i < count; i++) {
    const lines = Array.from({ length: 8 }, (_, k) => `1 0 0 1 72 ${600 - k * 22} Tm (Line ${k + 1} of page ${i + 1}) Tj`).join(' ');
    const text = `BT /F1 96 Tf 1 0 0 1 72 680 Tm (${i + 1}) Tj /F1 14 Tf ${lines} ET 0 0 1 rg 72 72 ${100 + (i % 300)} 60 re f`;
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 ${3 + count * 2} 0 R >> >> >>`,
      `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    );
  }
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  writePdf(file, objects);
}
