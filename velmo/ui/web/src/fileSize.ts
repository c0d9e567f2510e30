// How both programs write a size in bytes. A kilobyte is 1,024 bytes and a
// megabyte 1,048,576, everywhere; the places differ only in where MB starts,
// how many decimals it gets and what sizes under a kilobyte read as.

export const KB = 1024;
export const MB = 1_048_576;
export const GB = 1_073_741_824;

export interface SizeForm {
  /** The word after sizes under a kilobyte ("bytes", "B"); without one they read as at least 1 KB. */
  bytesWord?: string;
  /** The first size written in megabytes. */
  mbFrom: number;
  /** Decimals of a size written in megabytes. */
  mbDecimals: (bytes: number) => number;
  /** The first size written in gigabytes (two decimals); without one, megabytes go on. */
  gbFrom?: number;
}

export function formatSize(bytes: number, form: SizeForm): string {
  if (form.gbFrom !== undefined && bytes >= form.gbFrom) return `${(bytes / GB).toFixed(2)} GB`;
  if (bytes >= form.mbFrom) return `${(bytes / MB).toFixed(form.mbDecimals(bytes))} MB`;
  if (form.bytesWord !== undefined && bytes < KB) return `${bytes} ${form.bytesWord}`;
  return `${Math.max(1, Math.round(bytes / KB))} KB`;
}

const two = () => 2;

/** The size dialogs' "Now" and "After": "2.50 MB" above a megabyte, else whole kilobytes. */
export const COMPACT_SIZE: SizeForm = { mbFrom: MB + 1, mbDecimals: two };
/** The details dialogs' file size: always megabytes with two decimals. */
export const DETAILS_SIZE: SizeForm = { mbFrom: 0, mbDecimals: two };
/** An attached file: "1023 B", "2 KB", "2.9 MB". */
export const ATTACHMENT_SIZE: SizeForm = { bytesWord: 'B', mbFrom: MB, mbDecimals: () => 1 };
/** The drawing app's status bar: "1023 bytes", "5.00 MB", "10.0 MB", "1.50 GB". */
export const DRAWING_STATUS_SIZE: SizeForm = {
  bytesWord: 'bytes', mbFrom: MB, mbDecimals: (bytes) => (bytes < 10 * MB ? 2 : 1), gbFrom: GB,
};
/** The editor's status bar: "35 KB", "11.4 MB", "191 MB". */
export const EDITOR_STATUS_SIZE: SizeForm = { mbFrom: MB, mbDecimals: (bytes) => (bytes < 100 * MB ? 1 : 0) };
