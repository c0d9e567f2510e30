// The offer shown when an opened document looks like a scan: a while after a
// document becomes active, its first three pages are asked for their text,
// and when none has any the bar offers to recognise it. Each document is
// looked at once while the program runs.
import { useEffect, useState } from 'react';
import { isDesktop } from '../base/bridge';
import { pageText } from '../base/pageText';
import { setState, useStore } from '../base/store';

export const SCAN_CHECK_MS = 1200;
const PAGES_LOOKED_AT = 3;

/** Documents already looked at or answered since the program started. */
const examined = new Set<number>();

const blank = (text: string) => text.trim() === '';

export function ScanOffer() {
  const active = useStore((s) => s.active);
  const doc = useStore((s) => s.docs.find((d) => d.id === s.active) ?? null);
  const reading = useStore((s) => s.mode === 'read');
  const [offered, setOffered] = useState<number | null>(null);

  useEffect(() => {
    if (!isDesktop || active === null || examined.has(active) || !doc) return;
    let cancelled = false;
    const pages = doc.pages.slice(0, PAGES_LOOKED_AT);
    const timer = setTimeout(() => {
      examined.add(active);
      const texts = pages.map((p) => pageText(active, p).then((t) => t.chars, () => 'x'));
      void Promise.all(texts).then((chars) => {
        if (!cancelled && chars.every(blank)) setOffered(active);
      });
    }, SCAN_CHECK_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
    // Only a change of the active document starts or cancels a check.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active]);

  if (offered === null || offered !== active || !reading) return null;
  const done = () => setOffered(null);
  return (
    <div className="scan-offer absolute left-1/2 bottom-4 [transform:translateX(-50%)] z-20 flex items-center gap-2.5 px-3 py-2 rounded-lg bg-surface text-text [box-shadow:0_4px_16px_rgba(0,0,0,0.18)] whitespace-nowrap" role="status">
      <span>This looks like a scan. Recognise its text to search, select and copy it.</span>
      <button
        type="button"
        className="m-btn primary"
        onClick={() => {
          done();
          setState({ dialog: 'ocr' });
        }}
      >
        Recognise text
      </button>
      <button type="button" className="m-btn" aria-label="Dismiss" onClick={done}>
        ×
      </button>
    </div>
  );
}
