// The line under the main area: where the reader is in the active document,
// its words, title, zoom, save state, size and path.
import { useEffect, useState } from 'react';
import { Icon } from '../base/Icon';
import { invoke, isDesktop } from '../base/bridge';
import { LARGE_FILE_BYTES, sizeText } from '../base/fileSize';
import { activeDoc, setState, useStore, type Doc } from '../base/store';
import { setFit, setZoom } from '../base/view';

export const DETAILS_WAIT_MS = 700;
const ZOOMS = [50, 75, 100, 125, 150, 200, 300, 400];

interface Details {
  doc: number;
  title: string;
  words: number;
}

/** Title and word count, asked 700 ms after the document's history or pages last changed. */
function useDetails(doc: Doc | null): Details | null {
  const [details, setDetails] = useState<Details | null>(null);
  const id = doc?.id;
  const key = doc ? `${doc.id}:${doc.steps.length}:${doc.future.length}:${doc.pages.length}` : '';
  useEffect(() => {
    if (id === undefined || !isDesktop) return;
    let live = true;
    const timer = setTimeout(() => {
      void Promise.all([
        invoke<{ title?: string }>('doc_properties', { doc: id }).then((p) => p?.title ?? '').catch(() => ''),
        invoke<number>('word_count', { doc: id }).catch(() => -1),
      ]).then(([title, words]) => live && setDetails({ doc: id, title, words }));
    }, DETAILS_WAIT_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [key, id]);
  return details && details.doc === id ? details : null;
}

function useFileSize(doc: Doc | null): number {
  const [size, setSize] = useState<{ path: string; bytes: number } | null>(null);
  const path = doc && !doc.untitled && doc.path ? doc.path : null;
  const dirty = doc?.dirty;
  useEffect(() => {
    if (!path || !isDesktop) return;
    let live = true;
    invoke<number>('file_size', { path })
      .then((bytes) => live && setSize({ path, bytes: typeof bytes === 'number' ? bytes : 0 }))
      .catch(() => live && setSize({ path, bytes: 0 }));
    return () => {
      live = false;
    };
  }, [path, dirty]);
  return size && size.path === path ? size.bytes : 0;
}

const BAR = 'status h-7 flex-none flex items-center gap-4 px-3 text-[12px] text-muted border-t border-line bg-surface';

export function StatusBar() {
  const doc = useStore((s) => activeDoc(s));
  const details = useDetails(doc);
  const bytes = useFileSize(doc);
  if (!doc) {
    return (
      <footer className={BAR}>
        <span>No PDF open</span>
        <span className="spacer flex-1" />
        <LocalOnly />
      </footer>
    );
  }
  const percent = Math.round(doc.zoom * 100);
  const zoomValue = doc.fit ?? String(percent);
  const title = details?.title ?? '';
  return (
<footer className={BAR}>
      <span>{`Page ${doc.page + 1} of ${doc.pages.length}`}</span>
      {details && details.words >= 0 && <span>{`${details.words.toLocaleString('en-US')} word${details.words === 1 ? '' : 's'}`}</span>}
      {title && (
        <span className="title max-w-[260px] truncate" title={`Title: ${title}`}>
          {title}
        </span>
      )}
      <select
        className="m-select h-[22px] text-[12px]"
        aria-label="Zoom"
        value={zoomValue}
        onChange={(e) => {
          const v = e.target.value;
          if (v === 'width' || v === 'page') setFit(v);
          else setZoom(Number(v) / 100);
        }}
      >
        <option value="width">Fit width</option>
        <option value="page">Fit page</option>
        {!doc.fit && !ZOOMS.includes(percent) && <option value={String(percent)}>{`${percent} %`}</option>}
        {ZOOMS.map((z) => (
          <option key={z} value={String(z)}>{`${z} %`}</option>
        ))}
      </select>
      {doc.untitled ? <span>Not saved yet</span> : doc.dirty ? <span>Unsaved changes</span> : null}
      {bytes > 0 && <span>{sizeText(bytes)}</span>}
      {bytes > LARGE_FILE_BYTES && (
        <button type="button" className="link text-blue-text bg-transparent border-0 p-0 [font:inherit] cursor-pointer" onClick={() => setState({ dialog: 'optimize' })}>
          Reduce size
        </button>
      )}
      <span className="path truncate min-w-0">{doc.untitled ? 'New document' : doc.path}</span>
<span className="spacer flex-1" />
      <LocalOnly />
    </footer>
  );
}

function LocalOnly() {
  return (
    <span className="local inline-flex items-center gap-1">
      <Icon name="shield" size={14} />
      Local only
    </span>
  );
}
