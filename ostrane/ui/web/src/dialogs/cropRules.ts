// The crop dialog's arithmetic: typed millimetres to points, and whether a
// crop leaves enough of the page.

export const POINTS_PER_MM = 72 / 25.4;
/** A crop that keeps less than this width or height, in points, is refused. */
export const LEAST_KEPT = 18;

/** Margins [left, top, right, bottom] in points from the typed millimetres, or the problem. */
export function cropMargins(typed: readonly string[], page: { w: number; h: number } | null): { margins: number[] } | { error: string } {
  const mm = typed.map((t) => (t.trim() === '' ? NaN : Number(t)));
  if (mm.some((v) => !Number.isFinite(v) || v < 0)) return { error: 'Each margin must be a number of millimetres, 0 or more.' };
  const margins = mm.map((v) => v * POINTS_PER_MM);
  const [left, top, right, bottom] = margins;
  if (page && (page.w - left - right < LEAST_KEPT || page.h - top - bottom < LEAST_KEPT))
    return { error: 'That would leave almost nothing of the page.' };
  return { margins };
}
