// Small PDFs written by hand for the stamp and form tests: sheets of any size,
// turned or offset, with or without form fields. Objects are numbered from 1
// in the order given; object 1 is the catalog.
import { writePdf } from './support.mjs';

export { writePdf };

export const stream = (content, dict = '') => `<< ${dict} /Length ${content.length} >>\nstream\n${content}\nendstream`;


/**
 * Sheets without fields: each { box: [x0 y0 x1 y1], rotate, content }. Each
 * page has a frame so the sheet is not blank.
 */
export function writeSheets(file, sheets) {
  const n = sheets.length;
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${sheets.map((_, i) => `${3 + 2 * i} 0 R`).join(' ')}] /Count ${n} >>`];
  for (const [i, s] of sheets.entries()) {
    const [x0, y0, x1, y1] = s.box;
    const frame = `0.5 w ${x0 + 10} ${y0 + 10} ${x1 - x0 - 20} ${y1 - y0 - 20} re S\n`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [${s.box.join(' ')}] /Rotate ${s.rotate ?? 0} /Contents ${4 + 2 * i} 0 R >>`);
    objects.push(stream(frame + (s.content ?? '')));
  }
  writePdf(file, objects);
}

/**
 * Display rectangle [x, y, w, h] of a PDF-space box [x0, y0, x1, y1] on a
 * page with media box `box` turned by `rotate` degrees clockwise.
 */
export function displayRect(box, rotate, [x0, y0, x1, y1]) {
  const [bx0, by0, bx1, by1] = box;
  const W = bx1 - bx0;
  const H = by1 - by0;
  const l = x0 - bx0, r = x1 - bx0, b = y0 - by0, t = y1 - by0;
  switch (((rotate % 360) + 360) % 360) {
    case 90: return [b, l, t - b, r - l];
    case 180: return [W - r, b, r - l, t - b];
    case 270: return [H - t, W - r, t - b, r - l];
    default: return [l, H - t, r - l, t - b];
  }
}

const HELV = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>';

/**
 * A form with fields of its own on an A4 sheet (Email, Notes on several
 * lines, an Agree tick box) and an A1 sheet turned a quarter (Drawing title).
 */
export function writeFieldForm(file) {
  const label = (x, y, t) => `BT /F1 10 Tf ${x} ${y} Td (${t}) Tj ET\n`;
  const widget = (rest) => `<< /Type /Annot /Subtype /Widget /F 4 ${rest} >>`;
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 12 0 R >> >> /Annots [6 0 R 7 0 R 8 0 R] /Contents 9 0 R >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1684 2384] /Rotate 90 /Resources << /Font << /F1 12 0 R >> >> /Annots [10 0 R] /Contents 11 0 R >>',
    '<< /Fields [6 0 R 7 0 R 8 0 R 10 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 12 0 R /ZaDb 13 0 R >> >> >>',
    widget('/FT /Tx /T (Email) /TU (Email address) /Rect [100 700 300 720] /P 3 0 R /DA (/Helv 10 Tf 0 g)'),
    widget('/FT /Tx /T (Notes) /Ff 4096 /Rect [100 560 400 620] /P 3 0 R /DA (/Helv 10 Tf 0 g)'),
    widget('/FT /Btn /T (Agree) /Rect [100 650 114 664] /P 3 0 R /V /Off /AS /Off /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) >> /AP << /N << /Yes 14 0 R /Off 15 0 R >> >>'),
    stream(label(100, 725, 'Email') + label(100, 625, 'Notes') + label(120, 653, 'I agree')),
    widget('/FT /Tx /T (Drawing title) /Rect [200 300 500 330] /P 4 0 R /DA (/Helv 12 Tf 0 g)'),
    stream('q 0 1 -1 0 1684 0 cm BT /F1 14 Tf 300 1400 Td (Drawing title) Tj ET Q\n'),
    HELV,
    '<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>',
    stream('q BT 0 g /ZaDb 12 Tf 2 2 Td (4) Tj ET Q', '/Type /XObject /Subtype /Form /BBox [0 0 14 14] /Resources << /Font << /ZaDb 13 0 R >> >>'),
    stream('', '/Type /XObject /Subtype /Form /BBox [0 0 14 14]'),
  ]);
}

/** A flat A4 form: two lines to write on and two boxes to tick, no fields. */
export function writeFlatForm(file) {
  const label = (x, y, t) => `BT /F1 11 Tf ${x} ${y} Td (${t}) Tj ET\n`;
  const content = [
    label(72, 702, 'Name'), '150 700 300 0.8 re f\n',
    label(72, 652, 'Date'), '150 650 200 0.8 re f\n',
    label(96, 603, 'Approved'), '1 w 72 600 14 14 re S\n',
    label(96, 573, 'Returned'), '1 w 72 570 14 14 re S\n',
  ].join('');
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    stream(content),
    HELV,
  ]);
}
