// A look at a .docx package before it is unpacked: that it is a zip at all,
// and that its parts do not unpack to more than a document can need.

/** What all parts of a package may unpack to together. */
export const UNPACKED_LIMIT = 512 * 1024 * 1024;

const END_OF_DIRECTORY = 0x06054b50;
const DIRECTORY_ENTRY = 0x02014b50;

function findEndOfDirectory(view: DataView): number {
  // The record is 22 bytes plus a comment of at most 65,535.
  const stop = Math.max(0, view.byteLength - 22 - 0xffff);
  for (let at = view.byteLength - 22; at >= stop; at--) if (view.getUint32(at, true) === END_OF_DIRECTORY) return at;
  return -1;
}

/** Null when the package may be unpacked, else why not. */
export function zipProblem(bytes: Uint8Array, limit = UNPACKED_LIMIT): string | null {
  const notWord = 'it is not a Word document (.docx)';
  if (bytes.byteLength < 22) return notWord;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = findEndOfDirectory(view);
  if (end < 0) return notWord;
  const entries = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  let unpacked = 0;
  for (let i = 0; i < entries; i++) {
    if (at + 46 > bytes.byteLength || view.getUint32(at, true) !== DIRECTORY_ENTRY) return notWord;
    const size = view.getUint32(at + 24, true);
    // Zip64 keeps the real size elsewhere; no document part is that large.
    if (size === 0xffffffff) return 'it unpacks to more than a document can hold';
    unpacked += size;
    if (unpacked > limit) return 'it unpacks to more than a document can hold';
    at += 46 + view.getUint16(at + 28, true) + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  return null;
}
