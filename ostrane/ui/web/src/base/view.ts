// Zoom, fit and page of the active document, and the view choices. The page
// view draws from these fields; here they only change.
import { persist } from './prefs';
import { activeDoc, getState, jumpTo, patchDoc, setState, type Fit, type Layout } from './store';

export const ZOOM_MIN = 0.1;
export const ZOOM_MAX = 8;
export const ZOOM_STEPS = [0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4, 5, 6, 8];

export function setZoom(z: number): void {
  const doc = activeDoc();
  if (doc) patchDoc(doc.id, { zoom: Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z)), fit: null });
}

export function zoomStep(d: 1 | -1): void {
  const doc = activeDoc();
  if (!doc) return;
  const z = doc.zoom;
  const next = d > 0 ? ZOOM_STEPS.find((s) => s > z + 0.001) : [...ZOOM_STEPS].reverse().find((s) => s < z - 0.001);
  setZoom(next ?? z);
}

export function setFit(fit: Exclude<Fit, null>): void {
  const doc = activeDoc();
  if (!doc) return;
  patchDoc(doc.id, { fit });
  // At the zoom it already had, the page is brought into view all the same.
  if (fit === 'page' && doc.fit === 'page') requestAnimationFrame(() => jumpTo(doc.id, doc.page));
}

export function gotoPage(index: number): void {
  const doc = activeDoc();
  if (!doc) return;
  const page = Math.min(Math.max(0, Math.trunc(index)), Math.max(0, doc.pages.length - 1));
  patchDoc(doc.id, { page });
  if (getState().mode === 'pages') setState({ mode: 'read' });
  requestAnimationFrame(() => jumpTo(doc.id, page));
}

export function setLayout(layout: Layout): void {
  setState({ layout });
  persist({ viewLayout: layout });
}

export function toggleNight(): void {
  const night = !getState().night;
  setState({ night });
  persist({ night });
}
