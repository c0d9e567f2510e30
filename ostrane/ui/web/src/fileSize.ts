// How a file's size reads in the status bar.

const MB = 1_048_576;

/** "191 MB", "11.4 MB" or "35 KB". */
export function sizeText(bytes: number): string {
  if (bytes >= 100 * MB) return `${Math.round(bytes / MB)} MB`;
  if (bytes >= MB) return `${(bytes / MB).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

/** Above this a "Reduce size" link is offered. */
export const LARGE_FILE_BYTES = 10 * MB;
