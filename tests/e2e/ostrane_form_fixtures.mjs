// Forms for the editor's form-layer tests, written by hand: an application
// form with a field of every kind the page gives a control (and one it does
// not), and flat forms of printed lines and boxes without fields.
import { stream, writePdf, writeSheets } from './forms_pdf.mjs';

const HELV = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>';
const label = (x, y, t) => `BT /F1 10 Tf ${x} ${y} Td (${t}) Tj ET\n`;

/** The application form's fields: name, label (/TU), where the page shows them ([x, y, w, h], y down from the top of the A4 page). */
export const APPLICATION = {
  first: { name: 'applicant_first_name', label: 'First name', rect: [150, 62, 200, 20] },
  email: { name: 'Email', label: 'Email address', rect: [150, 102, 200, 20] },
  notes: { name: 'Notes', label: '', rect: [150, 162, 300, 80] },
  agree: { name: 'Agree', label: 'I agree', rect: [150, 258, 14, 14] },
  colour: { name: 'Colour', label: 'Favourite colour', rect: [150, 292, 150, 20] },
  reference: { name: 'Reference', label: 'Reference', rect: [150, 332, 200, 20] },
  signature: { name: 'Signature', label: 'Applicant signature', rect: [150, 382, 200, 40] },
  office: { name: 'Office use', label: '', rect: [150, 442, 200, 20] },
};

const pdfRect = ([x, y, w, h]) => `[${x} ${842 - y - h} ${x + w} ${842 - y}]`;

/** One A4 page: the application form's fields over printed labels. */
export function writeApplicationForm(file) {
  const f = APPLICATION;
  const widget = (field, rest) => `<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /T (${field.name})${field.label ? ` /TU (${field.label})` : ''} /Rect ${pdfRect(field.rect)} ${rest} >>`;
  const text = '/FT /Tx /DA (/Helv 10 Tf 0 g)';
  const labels = [
    label(60, 842 - 77, 'First name'),
    label(60, 842 - 117, 'Email'),
    label(60, 842 - 177, 'Notes'),
    label(170, 842 - 270, 'I agree'),
    label(60, 842 - 307, 'Colour'),
    label(60, 842 - 347, 'Reference'),
    label(60, 842 - 407, 'Signature'),
    label(60, 842 - 457, 'Office use'),
  ].join('');
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 14 0 R >> >> /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R] /Contents 13 0 R >>',
    '<< /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 14 0 R /ZaDb 15 0 R >> >> >>',
    widget(f.first, text),
    widget(f.email, text),
    widget(f.notes, `${text} /Ff 4096`),
    widget(f.agree, '/FT /Btn /V /Off /AS /Off /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) >> /AP << /N << /Yes 16 0 R /Off 17 0 R >> >>'),
    widget(f.colour, '/FT /Ch /Ff 131072 /Opt [(Red) (Green) (Blue)] /DA (/Helv 10 Tf 0 g)'),
    widget(f.reference, `${text} /Ff 2`),
    widget(f.signature, '/FT /Sig'),
    widget(f.office, `${text} /Ff 1 /V (Keep out)`),
    stream(labels),
    HELV,
    '<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>',
    stream('q BT 0 g /ZaDb 12 Tf 2 2 Td (4) Tj ET Q', '/Type /XObject /Subtype /Form /BBox [0 0 14 14] /Resources << /Font << /ZaDb 15 0 R >> >>'),
    stream('', '/Type /XObject /Subtype /Form /BBox [0 0 14 14]'),
  ]);
}

/** Printed lines to write on and boxes to tick, no fields: `lines` rules and `boxes` squares per page. */
const flatContent = (lines, boxes) => {
  let out = '';
  for (let i = 0; i < lines; i++) out += `150 ${700 - 50 * i} 300 0.8 re f\n`;
  for (let i = 0; i < boxes; i++) out += `1 w 72 ${400 - 30 * i} 14 14 re S\n`;
  return out;
};

/** A flat form of `pages` A4 pages, each with two lines and two boxes. */
export function writeFlatPages(file, pages) {
  const sheets = Array.from({ length: pages }, () => ({ box: [0, 0, 595, 842], content: flatContent(2, 2) }));
  writeSheets(file, sheets);
}
