// A plain view of the active document until the full page view arrives: the
// current page drawn at the pane's width, or the page grid in the Pages mode.
import { useEffect, useRef } from 'react';
import { invoke, isDesktop, setWanted } from './bridge';
import { activeDoc, useStore, type Doc } from './store';
import type { MainView } from './mainView';

const SHEET_WIDTH = 820;

function Sheet({ doc }: { doc: Doc }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const page = doc.pages[doc.page];
  useEffect(() => {
    if (!page || !isDesktop) return;
    let live = true;
    setWanted(doc.id, false, [page.uid]);
    const width = Math.round(SHEET_WIDTH * (window.devicePixelRatio || 1));
    invoke<ArrayBuffer>('render_page', { doc: doc.id, uid: page.uid, width, thumb: false })
      .then((reply) => {
        const view = new DataView(reply);
        const w = view.getUint32(0, true);
        const h = view.getUint32(4, true);
        const c = canvas.current;
        if (!live || !c || reply.byteLength < 8 + w * h * 4) return;
        c.width = w;
        c.height = h;
        c.getContext('2d')?.putImageData(new ImageData(new Uint8ClampedArray(reply, 8, w * h * 4), w, h), 0, 0);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [doc.id, page?.uid, page?.rev]);
  if (!page) return null;
  return (
    <canvas
      ref={canvas}
      className="sheet page-canvas page-shadow"
      style={{ width: SHEET_WIDTH, height: (SHEET_WIDTH * page.h) / page.w }}
      aria-label={`Page ${doc.page + 1}`}
    />
  );
}

export function PageView({ view }: { view: MainView }) {
  const doc = useStore((s) => activeDoc(s));
  if (!doc) return null;
  if (view === 'organiser') {
    return (
      <div className="workspace">
        <div className="workspace-pages" data-page-grid>
          {doc.pages.map((p, i) => (
            <div key={p.uid} data-page-cell className="sheet page-shadow" style={{ width: 120, height: (120 * p.h) / p.w }}>
              {i + 1}
            </div>
          ))}
        </div>
      </div>
    );
  }
  return (
    <div className="workspace">
      <div className="workspace-pages scroll-thin">
        <Sheet doc={doc} />
      </div>
    </div>
  );
}
