// Picture sizes for the document editor: a picture's own size read from its
// file's header, and the sizes a .docx gives its pictures, in pixels at 96 dpi.

export interface PixelSize {
  width: number;
  height: number;
}

/** The pixel size a PNG, JPEG, GIF or BMP file gives itself; null for anything else. */
export function pictureSize(bytes: Uint8Array): PixelSize | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const at = (i: number, ...b: number[]) => b.every((x, k) => bytes[i + k] === x);
  if (bytes.length >= 24 && at(0, 0x89, 0x50, 0x4e, 0x47)) return { width: view.getUint32(16), height: view.getUint32(20) };
  if (bytes.length >= 10 && at(0, 0x47, 0x49, 0x46)) return { width: view.getUint16(6, true), height: view.getUint16(8, true) };
  if (bytes.length >= 26 && at(0, 0x42, 0x4d)) return { width: Math.abs(view.getInt32(18, true)), height: Math.abs(view.getInt32(22, true)) };
  if (bytes.length >= 4 && at(0, 0xff, 0xd8)) return jpegSize(bytes, view);
  return null;
}

/** The size in the first start-of-frame marker (any but DHT, JPG and DAC). */
function jpegSize(bytes: Uint8Array, view: DataView): PixelSize | null {
  for (let i = 2; i + 9 < bytes.length; ) {
    if (bytes[i] !== 0xff) return null;
    const marker = bytes[i + 1];
    if (marker === 0xff) {
      i += 1;
      continue;
    }
    const frame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (frame) return { width: view.getUint16(i + 7), height: view.getUint16(i + 5) };
    i += 2 + view.getUint16(i + 2);
  }
  return null;
}

const EMU_PER_PIXEL = 9525;
const DRAWING = 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing';
const MAIN = 'http://schemas.openxmlformats.org/drawingml/2006/main';

/** One `zip` entry's bytes, unpacked; null when it is not there or cannot be read. */
async function zipEntry(bytes: Uint8Array, name: string): Promise<Uint8Array | null> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const wanted = new TextEncoder().encode(name);
  for (let at = bytes.length - 22; at >= 0; at--) {
    if (view.getUint32(at, true) !== 0x06054b50) continue;
    let entry = view.getUint32(at + 16, true);
    for (let n = view.getUint16(at + 10, true); n > 0 && entry + 46 <= bytes.length; n--) {
      const nameLength = view.getUint16(entry + 28, true);
      const same = nameLength === wanted.length && wanted.every((b, k) => bytes[entry + 46 + k] === b);
      if (same) return unpack(bytes, view, entry);
      entry += 46 + nameLength + view.getUint16(entry + 30, true) + view.getUint16(entry + 32, true);
    }
    return null;
  }
  return null;
}

async function unpack(bytes: Uint8Array, view: DataView, entry: number): Promise<Uint8Array | null> {
  const method = view.getUint16(entry + 10, true);
  const packed = view.getUint32(entry + 20, true);
  const local = view.getUint32(entry + 42, true);
  if (local + 30 > bytes.length) return null;
  const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
  const data = bytes.subarray(start, start + packed);
  if (method === 0) return data;
  if (method !== 8) return null;
  const packedStream = new ReadableStream<BufferSource>({
    start(controller) {
      controller.enqueue(data as Uint8Array<ArrayBuffer>);
      controller.close();
    },
  });
  const stream = packedStream.pipeThrough(new DecompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

/**
 * The size each picture of the document's body is shown at, in the order of
 * the body; null where the body cannot be read or draws pictures another way
 * (VML), so the order of its pictures is not known for sure.
 */
export async function docxPictureSizes(docx: Uint8Array): Promise<PixelSize[] | null> {
  try {
    const xml = await zipEntry(docx, 'word/document.xml');
    if (!xml) return null;
    const body = new DOMParser().parseFromString(new TextDecoder().decode(xml), 'application/xml');
    if (body.getElementsByTagName('parsererror').length || body.getElementsByTagName('v:imagedata').length) return null;
    const sizes: PixelSize[] = [];
    const drawings = Array.from(body.getElementsByTagNameNS(DRAWING, '*')).filter((e) => e.localName === 'inline' || e.localName === 'anchor');
    for (const drawing of drawings) {
      const extent = Array.from(drawing.children).find((e) => e.localName === 'extent');
      const cx = Number(extent?.getAttribute('cx'));
      const cy = Number(extent?.getAttribute('cy'));
      const blips = drawing.getElementsByTagNameNS(MAIN, 'blip').length;
      if (!(cx > 0 && cy > 0)) return null;
      for (let i = 0; i < blips; i++) sizes.push({ width: Math.round(cx / EMU_PER_PIXEL), height: Math.round(cy / EMU_PER_PIXEL) });
    }
    return sizes;
  } catch {
    return null;
  }
}
