// A .docx package to the editor's HTML through mammoth, with the program's
// style map; pictures come along as data URLs.
import mammoth from 'mammoth';
import { base64Bytes } from './bytes';
import { docxPictureSizes, pictureSize, type PixelSize } from './pictureSize';
import { zipProblem } from './zipCheck';

export const DOCX_STYLE_MAP = [
  "p[style-name='Title'] => h1.title:fresh",
  "p[style-name='Subtitle'] => p.subtitle:fresh",
  ...[1, 2, 3, 4, 5, 6].map((n) => `p[style-name='Heading ${n}'] => h${n}:fresh`),
  "p[style-name='Quote'] => blockquote:fresh",
  "p[style-name='Intense Quote'] => blockquote:fresh",
  "p[style-name='Code'] => pre:fresh",
  "r[style-name='Strong'] => strong",
  "r[style-name='Emphasis'] => em",
  'u => u',
  'strike => s',
  'comment-reference => sup',
];

export interface Converted {
  html: string;
  warnings: string[];
  /** Said when the file opens: how it was read, where that is not the usual way. */
  note?: string;
}

/** A package the converter could not unpack, as a sentence. */
const damagedPackage = 'the file is damaged: its parts do not unpack as the package says';

export async function docxToHtml(bytes: Uint8Array): Promise<Converted> {
  const problem = zipProblem(bytes);
  if (problem) throw new Error(problem);
  const arrayBuffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
  // The browser build of the converter reads `arrayBuffer`, the Node one (the unit tests) `buffer`.
  const input = { arrayBuffer, buffer: arrayBuffer } as unknown as { arrayBuffer: ArrayBuffer };
  const natural: (PixelSize | null)[] = [];
  const [result, shown] = await Promise.all([convertPackage(input, natural), docxPictureSizes(bytes)]);
  return { html: withPictureSizes(result.value, shown, natural), warnings: result.messages.map((m) => m.message) };
}

/**
 * Each picture at the size the document shows it, where the body's pictures
 * are as many as the converter's (they come in the same order), else at its
 * own size; a column narrower than that narrows it on screen and in print.
 */
function withPictureSizes(html: string, shown: PixelSize[] | null, natural: (PixelSize | null)[]): string {
  if (!html.includes('<img')) return html;
  const template = document.createElement('template');
  template.innerHTML = html;
  const pictures = Array.from(template.content.querySelectorAll('img'));
  const sizes = shown && shown.length === pictures.length ? shown : natural;
  pictures.forEach((img, i) => {
    const size = sizes[i];
    if (!size) return;
    img.setAttribute('width', String(size.width));
    img.setAttribute('height', String(size.height));
  });
  return template.innerHTML;
}

async function convertPackage(input: { arrayBuffer: ArrayBuffer }, natural: (PixelSize | null)[]) {
  const options = {
    styleMap: DOCX_STYLE_MAP,
    includeDefaultStyleMap: true,
    // Pictures are converted in the order they come in the output.
    convertImage: mammoth.images.imgElement(async (image) => {
      const at = natural.push(null) - 1;
      const data = await image.read('base64');
      // The header is near the start; a whole number of base64 quads of it is enough.
      natural[at] = pictureSize(base64Bytes(data.slice(0, 1 << 18)));
      return { src: `data:${image.contentType};base64,${data}` };
    }),
  };
  try {
    return await mammoth.convertToHtml(input, options);
  } catch (e) {
    // The zip reader's own texts ("Bug : uncompressed data size mismatch",
    // "Corrupted zip …") say nothing a user can act on.
    if (/zip|uncompressed|compressed|crc|signature/i.test(String((e as Error)?.message ?? e))) throw new Error(damagedPackage);
    throw e;
  }
}
