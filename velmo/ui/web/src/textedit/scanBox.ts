// A box drawn around words on a scanned page, shared by both apps: the box is
// read by text recognition, its lines become real text laid over the scan, and
// the first paragraph the box overlaps opens for editing. Each app passes in
// its own back-end calls, store and editor.
import type { Rect } from '../engine';
import { errText } from '../errText';

/** Smallest box worth reading, in points. */
export const SCAN_MIN: [number, number] = [8, 6];

/** Whether a box is big enough to be read rather than taken as a click. */
export const scanFits = (box: Rect) => box[2] >= SCAN_MIN[0] && box[3] >= SCAN_MIN[1];

export const overlaps = (a: Rect, b: Rect) =>
  a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];

/** What the back end read in a box; its `lines` are what becomes text. */
export type ScanText = Record<string, unknown>;

export interface ScanSteps<Block extends { rect: Rect }> {
  /** Ends the open text edit, if any. */
  endEdit(): Promise<void>;
  busy(text: string | null): void;
  scan(box: Rect): Promise<ScanText>;
  /** Adds the read lines to the page as editable text; throws on failure. */
  addText(scan: ScanText): Promise<void>;
  toast(kind: 'info' | 'success' | 'error', title: string, body?: string): void;
  /** The page's text blocks, read again. */
  blocks(): Promise<Block[]>;
  begin(block: Block, point: [number, number]): Promise<unknown>;
}

/** Reads the lettering in `box`, makes it real text and opens it for editing. */
export async function scanBoxIntoText<Block extends { rect: Rect }>(steps: ScanSteps<Block>, box: Rect): Promise<void> {
  await steps.endEdit();
  steps.busy('Reading the text…');
  let scan: ScanText;
  try {
    scan = await steps.scan(box);
  } catch (e) {
    steps.toast('info', "Couldn't read text there", errText(e));
    return;
  } finally {
    steps.busy(null);
  }
  const lines = Array.isArray(scan.lines) ? scan.lines : [];
  if (!lines.length) {
    steps.toast('info', 'No text found in that box', 'Drag the box around the words, a little bigger than them.');
    return;
  }
  try {
    await steps.addText(scan);
  } catch (e) {
    steps.toast('error', "Couldn't read text there", errText(e));
    return;
  }
  steps.toast(
    'success',
    `${lines.length} line${lines.length === 1 ? '' : 's'} ready to edit`,
    'Shown in Arial, as a scan has no font of its own. The scan under it is covered, not removed.',
  );
  const block = (await steps.blocks()).find((b) => overlaps(b.rect, box));
  if (block) {
    const r = block.rect;
    await steps.begin(block, [r[0] + r[2], r[1] + r[3] / 2]);
  }
}
