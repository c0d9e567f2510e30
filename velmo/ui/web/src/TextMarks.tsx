// What the text features draw over a sheet: the find hits, the current one
// stronger, and the selected text's line boxes.
import { findState } from './find';
import { useStore, type DocState, type ViewTransform } from './store';
import type { Rect } from './engine';

const grow = (r: Rect, by: number): Rect => [r[0] - by, r[1] - by, r[2] + 2 * by, r[3] + 2 * by];

export function TextMarks({ doc, view }: { doc: DocState; view: ViewTransform }) {
  const sel = useStore((s) => s.textSel);
  const f = findState(doc);
  const page = doc.page;
  const hits = f ? f.hits.map((h, i) => ({ h, i })).filter(({ h }) => h.page === page) : [];
  const lines = sel && sel.doc === doc.id && sel.page === page ? sel.lines : [];
  if (!hits.length && !lines.length) return null;
  const box = (r: Rect) => ({
    x: view.x + r[0] * view.zoom,
    y: view.y + r[1] * view.zoom,
    width: Math.max(0, r[2] * view.zoom),
    height: Math.max(0, r[3] * view.zoom),
  });
  return (
    <svg className="text-marks" data-testid="text-marks" aria-hidden>
      {hits.map(({ h, i }) =>
        h.rects.map((r, k) => (
          <rect
            key={`${i}-${k}`}
            {...box(grow(r, 1))}
            data-hit={i}
            className={i === f!.index ? 'find-hit current' : 'find-hit'}
            fill={i === f!.index ? 'rgba(240,100,36,0.35)' : 'rgba(255,196,0,0.4)'}
            stroke={i === f!.index ? '#F06424' : 'none'}
            strokeWidth={2}
          />
        )),
      )}
      {lines.map((r, k) => (
        <rect key={`sel-${k}`} {...box(grow(r, 0.5))} className="text-sel" fill="rgba(37,99,235,0.28)" />
      ))}
    </svg>
  );
}
