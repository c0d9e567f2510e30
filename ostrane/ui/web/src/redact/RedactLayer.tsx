// Over one page, with the redaction preview on: every mark of the page shown
// as its box and label. Marks are made through the annotate layer above.
import { useMarks } from './redactMarks';
import { useStore } from '../base/store';

export function RedactLayer({ page, zoom }: { page: { uid: number }; zoom: number }) {
  const preview = useStore((s) => s.redactPreview);
  const marks = useMarks((m) => m.marks).filter((m) => m.uid === page.uid);
  if (!preview || !marks.length) return null;
  return (
    <div className="redact-layer absolute inset-0 pointer-events-none" data-redact-layer={page.uid}>
      {marks.map((m) => (
        <div key={m.id} className="redact-preview absolute flex items-center justify-center overflow-hidden bg-black text-white text-[9px]" style={{ left: m.rect[0] * zoom, top: m.rect[1] * zoom, width: m.rect[2] * zoom, height: m.rect[3] * zoom }}>
          {m.label}
        </div>
      ))}
    </div>
  );
}
