// The viewer's part of the toolbar: sheet stepping, the sheet picker and zoom.
import { Icon } from './ContextMenu';
import type { DocState } from './store';
import { fitSheet, gotoPage, nextSheet, prevSheet, sheetOptionText, useZoomNow, zoomBy, zoomText } from './view';

export function ViewerControls({ doc }: { doc: DocState }) {
  const last = doc.pages.length - 1;
  const zoom = useZoomNow(doc);
  return (
    <div className="viewer-controls" role="group" aria-label="Sheet and zoom">
      <button
        type="button"
        className="m-btn icon sm hide-below-1024"
        title="Previous sheet (Page Up)"
        aria-label="Previous sheet"
        disabled={doc.page === 0}
        onClick={prevSheet}
      >
        <Icon name="chevronLeft" />
      </button>
      <select
        className="m-input sheet-picker"
        aria-label="Sheet"
        value={doc.page}
        onChange={(e) => gotoPage(Number(e.target.value))}
      >
        {doc.pages.map((p, i) => (
          <option key={p.uid} value={i}>
            {sheetOptionText(p, i, doc.pages.length)}
          </option>
        ))}
      </select>
      <button
        type="button"
        className="m-btn icon sm hide-below-1024"
        title="Next sheet (Page Down)"
        aria-label="Next sheet"
        disabled={doc.page === last}
        onClick={nextSheet}
      >
        <Icon name="chevronRight" />
      </button>
      <span className="toolbar-sep hide-below-1024" />
      <button
        type="button"
        className="m-btn icon sm hide-below-1024"
        title="Zoom out (Ctrl+-)"
        aria-label="Zoom out"
        onClick={() => zoomBy(1 / 1.25)}
      >
        <Icon name="minus" />
      </button>
      <button
        type="button"
        className="m-btn sm zoom-level hide-below-640"
        title="Fit sheet (Ctrl+0)"
        aria-label="Zoom level, click to fit"
        onClick={fitSheet}
      >
        {zoomText(zoom)}
      </button>
      <button
        type="button"
        className="m-btn icon sm hide-below-1024"
        title="Zoom in (Ctrl+=)"
        aria-label="Zoom in"
        onClick={() => zoomBy(1.25)}
      >
        <Icon name="plus" />
      </button>
    </div>
  );
}
