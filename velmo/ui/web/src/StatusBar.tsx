// The line under the viewing area: where the user is, the zoom, the scale and
// the document's facts.
import { Icon } from './ContextMenu';
import type { Scale } from './engine';
import { featureControl } from './features';
import { toggleList, togglePanel } from './panels/listActions';
import { activeDoc, isNarrow, setState, useStore } from './store';
import {
  fitSheet,
  fitWidth,
  formatFileSize,
  LARGE_FILE,
  pageNumberText,
  ZOOM_PRESETS,
  useZoomNow,
  zoomPercents,
  zoomTo,
} from './view';

const MEASURING = new Set(['length', 'path', 'area', 'count', 'angle', 'calibrate']);
const numbers = new Intl.NumberFormat();

export function StatusBar() {
  const doc = useStore(activeDoc);
  const narrow = useStore(isNarrow);
  const tool = useStore((s) => s.tool);
  const snap = useStore((s) => s.settings.snap);
  const list = useStore((s) => s.list);
  const panel = useStore((s) => (isNarrow(s) ? s.overlay === 'panel' : s.panel));
  const zoom = useZoomNow(doc);
  if (!doc) {
    return (
      <footer className="statusbar">
        <span>No drawing open</span>
        <span className="status-fill" />
        <LocalOnly />
      </footer>
    );
  }
  const scale = doc.scales[doc.page] as (Scale & { label?: string }) | null;
  const open = () => setState({ dialog: 'scale' });
  return (
    <footer className="statusbar">
      <span data-testid="status-page">{pageNumberText(doc, narrow)}</span>
      {!narrow && <ZoomSelect zoom={zoom} />}
      <button type="button" className="status-btn" {...featureControl('scale', 'Set the sheet scale', open)}>
        {scale?.label ? `Scale ${scale.label}` : <strong className="accent">No scale set</strong>}
      </button>
      {!narrow && MEASURING.has(tool) && <span>{`Snap ${snap ? 'on' : 'off'} · Alt places freely`}</span>}
      {doc.meta.dirty && <strong className="accent">{narrow ? 'Unsaved' : 'Unsaved changes'}</strong>}
      {doc.meta.readonly && <span className="danger">{narrow ? 'Read-only' : 'Read-only for markups'}</span>}
      {doc.words !== null && <span className="hide-below-1280">{`${numbers.format(doc.words)} words`}</span>}
      {doc.fileSize !== null && (
        <span className="hide-below-1024" title="Size of the file on disk, after the last save">
          {formatFileSize(doc.fileSize)}
        </span>
      )}
      {doc.fileSize !== null && doc.fileSize > LARGE_FILE && (
        <button
          type="button"
          className="status-btn"
          {...featureControl('compress', 'Compress it: lossless, with the size before and after', () =>
            setState({ dialog: 'compress' }),
          )}
        >
          Reduce size
        </button>
      )}
      <span className="status-fill" />
      <button type="button" className="status-btn" aria-pressed={list} title="Show or hide the markups list" onClick={toggleList}>
        Markups list
      </button>
      <button type="button" className="status-btn" aria-pressed={panel} title="Show or hide the review panel" onClick={togglePanel}>
        Review
      </button>
      <span className="status-path hide-below-1024" title={doc.title ? `${doc.title}\n${doc.path}` : doc.path}>
        {doc.title || doc.path}
      </span>
      <LocalOnly />
    </footer>
  );
}

function LocalOnly() {
  return (
    <span className="status-local hide-below-1280">
      <Icon name="shield" size={14} />
      Local only
    </span>
  );
}

function ZoomSelect({ zoom }: { zoom: number }) {
  const { current, extra } = zoomPercents(zoom);
  const choose = (e: React.ChangeEvent<HTMLSelectElement>) => {
    const v = e.target.value;
    if (v === 'fit') fitSheet();
    else if (v === 'width') fitWidth();
    else zoomTo(Number(v) / 100);
    e.target.blur();
  };
  return (
    <select className="status-zoom" title="Zoom" value={String(current)} onChange={choose}>
      {extra && <option value={String(current)}>{`${current}%`}</option>}
      <option value="fit">Fit sheet</option>
      <option value="width">Fit width</option>
      {ZOOM_PRESETS.map((p) => (
        <option key={p} value={String(p)}>{`${p}%`}</option>
      ))}
    </select>
  );
}
