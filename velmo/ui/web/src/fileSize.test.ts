import { describe, expect, it } from 'vitest';
import {
  ATTACHMENT_SIZE, COMPACT_SIZE, DETAILS_SIZE, DRAWING_STATUS_SIZE, EDITOR_STATUS_SIZE, formatSize, MB, type SizeForm,
} from './fileSize';

const FORMS: [string, SizeForm][] = [
  ['compact', COMPACT_SIZE], ['details', DETAILS_SIZE], ['attachment', ATTACHMENT_SIZE],
  ['drawing status', DRAWING_STATUS_SIZE], ['editor status', EDITOR_STATUS_SIZE],
];

describe('sizes', () => {
  it.each([
    [COMPACT_SIZE, 300, '1 KB'],
    [COMPACT_SIZE, 1_048_576, '1024 KB'],
    [COMPACT_SIZE, 1_048_577, '1.00 MB'],
    [COMPACT_SIZE, 1_709_178, '1.63 MB'],
    [DETAILS_SIZE, 0, '0.00 MB'],
    [DETAILS_SIZE, 2_621_440, '2.50 MB'],
    [ATTACHMENT_SIZE, 1023, '1023 B'],
    [ATTACHMENT_SIZE, 1536, '2 KB'],
    [ATTACHMENT_SIZE, 3_000_000, '2.9 MB'],
    [DRAWING_STATUS_SIZE, 1023, '1023 bytes'],
    [DRAWING_STATUS_SIZE, 5_242_880, '5.00 MB'],
    [DRAWING_STATUS_SIZE, 10_485_760, '10.0 MB'],
    [DRAWING_STATUS_SIZE, 2 * 1_073_741_824, '2.00 GB'],
    [EDITOR_STATUS_SIZE, 1_709_178, '1.6 MB'],
    [EDITOR_STATUS_SIZE, 12_000_000, '11.4 MB'],
    [EDITOR_STATUS_SIZE, 200_000_000, '191 MB'],
  ])('%o: %d bytes read %s', (form, bytes, text) => expect(formatSize(bytes, form)).toBe(text));

  // The dialogs and the status bars differ only in decimals: a file's size
  // in any of them is its bytes over 1,048,576, rounded, never 10^6.
  it.each([1_709_178, 3_000_000, 12_000_000, 150_000_000])('%d bytes name the same megabytes everywhere', (bytes) => {
    for (const [name, form] of FORMS) {
      const text = formatSize(bytes, form);
      const decimals = form.mbDecimals(bytes);
      expect(text, name).toBe(`${(bytes / MB).toFixed(decimals)} MB`);
    }
  });
});
