// A .docx package to the editor's HTML through mammoth, with the program's
// style map; pictures come along as data URLs.
import mammoth from 'mammoth';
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
  const result = await convertPackage(input);
  return { html: result.value, warnings: result.messages.map((m) => m.message) };
}

async function convertPackage(input: { arrayBuffer: ArrayBuffer }) {
  const options = {
    styleMap: DOCX_STYLE_MAP,
    includeDefaultStyleMap: true,
    convertImage: mammoth.images.imgElement(async (image) => ({
      src: `data:${image.contentType};base64,${await image.read('base64')}`,
    })),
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
