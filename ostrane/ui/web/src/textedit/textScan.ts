// A box dragged around words on a scanned page in the Edit mode: the box is
// read, its lines become editable text over the scan, and the paragraph it
// overlaps opens for editing. The steps are the drawing app's, with the
// editor's own calls and store.
import { scanBoxIntoText, type ScanText } from '@velmo/textedit/scanBox';
import { applyState } from '../base/actions';
import { editDoc, invoke } from '../base/bridge';
import { setState, showToast } from '../base/store';
import { beginTextEdit, endTextEdit, readTextBlocks, type TextBlock } from './textEdit';

export { scanFits } from '@velmo/textedit/scanBox';

/** `scanBox`: reads the words in `box` (page units) and opens them for editing. */
export function scanBox(doc: number, uid: number, box: [number, number, number, number]): Promise<void> {
  return scanBoxIntoText<TextBlock>(
    {
      endEdit: endTextEdit,
      busy: (busy) => setState({ busy }),
      scan: (area) => invoke<ScanText>('scan_region', { doc, uid, area }),
      addText: async (scan) => applyState(await editDoc(doc, { kind: 'scanText', scan })),
      toast: (kind, title, body) => void showToast(kind, title, body),
      blocks: () => readTextBlocks(doc, uid),
      begin: (block, point) => beginTextEdit(doc, uid, block, point),
    },
    box,
  );
}
