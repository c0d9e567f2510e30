// Stored view preferences, the recent list, remembered tabs and places. Writes
// to the settings are not awaited and their failures are not reported.
import { setSettings, type Settings } from './bridge';
import { activeDoc, getState, setState, showToast, type Doc, type Fit, type Theme } from './store';

export function persist(patch: Settings): void {
  setSettings(patch).catch(() => {});
}

export function setTheme(theme: Theme): void {
  setState({ theme });
  persist({ theme });
}

const NEXT_THEME: Record<Theme, Theme> = { system: 'light', light: 'dark', dark: 'sepia', sepia: 'contrast', contrast: 'system' };

export const cycleTheme = () => setTheme(NEXT_THEME[getState().theme]);

export function toggleRail(): void {
  const rail = !getState().rail;
  setState({ rail });
  persist({ rail });
}

export function setReopenTabs(on: boolean): void {
  setState({ reopenTabs: on });
  persist({ reopenTabs: on });
  showToast('success', on ? 'Your tabs will open again next time' : 'Ostrane will start with no tabs open');
}

// ---------------------------------------------------------------------------
// Recent files: newest first, each path once, at most eight.

export const RECENT_KEPT = 8;

export function addRecent(path: string): void {
  const recent = [path, ...getState().recent.filter((p) => p !== path)].slice(0, RECENT_KEPT);
  setState({ recent });
  persist({ recent });
}

export function removeRecent(path: string): void {
  const recent = getState().recent.filter((p) => p !== path);
  setState({ recent });
  persist({ recent });
}

// ---------------------------------------------------------------------------
// Tabs of the last run, written half a second after the last change.

const TABS_WAIT_MS = 500;
let tabsTimer: ReturnType<typeof setTimeout> | undefined;

export function saveTabs(): void {
  clearTimeout(tabsTimer);
  tabsTimer = setTimeout(() => {
    persist({ lastTabs: getState().docs.filter((d) => !d.untitled).map((d) => d.path) });
  }, TABS_WAIT_MS);
}

// ---------------------------------------------------------------------------
// Where each file was left: page, zoom and fit, newest first, at most 60.

export interface Place {
  page: number;
  zoom: number;
  fit: Fit;
}

export const PLACES_KEPT = 60;
const PLACES_WAIT_MS = 800;
let places: [string, Place][] = [];
let placesTimer: ReturnType<typeof setTimeout> | undefined;

export function loadPlaces(settings: Settings): void {
  const stored = settings.places;
  places = stored && typeof stored === 'object' && !Array.isArray(stored) ? Object.entries(stored as Record<string, Place>) : [];
}

/** The view fields a newly opened document starts with, from its remembered place. */
export function restorePlace(doc: Doc): Doc {
  const place = places.find(([path]) => path === doc.path)?.[1];
  if (!place) return doc;
  const last = Math.max(0, doc.pages.length - 1);
  const page = Number.isInteger(place.page) ? Math.min(Math.max(place.page, 0), last) : doc.page;
  if (place.fit === 'width' || place.fit === 'page') return { ...doc, page, fit: place.fit };
  const zoom = typeof place.zoom === 'number' && place.zoom > 0 ? place.zoom : doc.zoom;
  return { ...doc, page, fit: null, zoom };
}

export function rememberPlace(): void {
  const doc = activeDoc();
  if (!doc || doc.untitled) return;
  const known = places.find(([path]) => path === doc.path)?.[1];
  if (known && known.page === doc.page && known.zoom === doc.zoom && known.fit === doc.fit) return;
  places = [[doc.path, { page: doc.page, zoom: doc.zoom, fit: doc.fit }] as [string, Place]]
    .concat(places.filter(([path]) => path !== doc.path).slice(0, PLACES_KEPT - 1));
  clearTimeout(placesTimer);
  placesTimer = setTimeout(() => persist({ places: Object.fromEntries(places) }), PLACES_WAIT_MS);
}
