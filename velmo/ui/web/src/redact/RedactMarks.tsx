// The marks of the sheet shown, drawn over it in page coordinates: dashed
// outlines with their labels, black boxes in preview, and the current mark
// outlined. Takes no pointer input.
import { useStore, type DocState } from '../store';
import { CURRENT_COLOUR, MARK_COLOUR, useCurrentMark, useMarks } from './redaction';

export function RedactMarks({ doc, x, y, zoom }: { doc: DocState; x: number; y: number; zoom: number }) {
  const marks = useMarks(doc);
  const current = useCurrentMark();
  const preview = useStore((s) => s.redactPreview);
  const onSheet = marks.filter((m) => m.page === doc.page);
  if (!onSheet.length) return null;
  const sx = (px: number) => x + px * zoom;
  const sy = (py: number) => y + py * zoom;
  return (
    <g className="redact-marks" data-testid="redact-marks" pointerEvents="none">
      {onSheet.map((m) => {
        const size = Math.min(11, Math.max(6, 0.55 * m.rect[3]));
        return (
          <g key={m.id} data-mark={m.id}>
            {m.rects.map((r, i) => (
              <rect
                key={i}
                x={sx(r[0])}
                y={sy(r[1])}
                width={r[2] * zoom}
                height={r[3] * zoom}
                fill={preview ? '#000' : 'rgba(196,48,43,0.12)'}
                stroke={preview ? 'none' : MARK_COLOUR}
                strokeWidth={1.25}
                strokeDasharray="5 3"
              />
            ))}
            {m.id === current && (
              <rect
                x={sx(m.rect[0]) - 2}
                y={sy(m.rect[1]) - 2}
                width={m.rect[2] * zoom + 4}
                height={m.rect[3] * zoom + 4}
                rx={2}
                fill="none"
                stroke={CURRENT_COLOUR}
                strokeWidth={2.5}
                data-current
              />
            )}
            {m.label && (
              <text
                x={sx(m.rect[0] + m.rect[2] / 2)}
                y={sy(m.rect[1] + m.rect[3] / 2)}
                textAnchor="middle"
                dominantBaseline="central"
                fontWeight="bold"
                fontSize={size * zoom}
                fill={preview ? '#fff' : MARK_COLOUR}
              >
                {m.label}
              </text>
            )}
          </g>
        );
      })}
    </g>
  );
}
