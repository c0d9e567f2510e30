// How a file's size reads in the status bar.
import { EDITOR_STATUS_SIZE, formatSize, MB } from '@velmo/fileSize';

/** "191 MB", "11.4 MB" or "35 KB". */
export const sizeText = (bytes: number): string => formatSize(bytes, EDITOR_STATUS_SIZE);

/** Above this a "Reduce size" link is offered. */
export const LARGE_FILE_BYTES = 10 * MB;
