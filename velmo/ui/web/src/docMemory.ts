// What the page remembers per file and between starts: pinned and closed
// tabs, the files being opened, each file's place and document or sheet view,
// and the settings writes that keep them.
import * as engine from './engine';
import { errText, type Settings } from './engine';
import { getState } from './store';

/** Writes keys the page owns outside the settings subset; failures only reach the console. */
export function persist(patch: Settings): void {
  engine.setSettings(patch).catch((e) => console.warn(`settings not saved: ${errText(e)}`));
}

export interface Place {
  page: number;
  zoom: number;
  cx: number;
  cy: number;
}

export const memory = {
  pinned: [] as string[],
  closed: [] as string[],
  opening: new Set<string>(),
  passwordQueue: [] as string[],
  closeQueue: [] as number[],
  docViews: {} as Record<string, 'document' | 'sheet'>,
  places: {} as Record<string, Place>,
  openStart: 0,
  painted: false,
};

export const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

export function initReading(settings: Settings): void {
  memory.docViews = isObject(settings.docViews) ? (settings.docViews as typeof memory.docViews) : {};
  memory.places = isObject(settings.places) ? (settings.places as typeof memory.places) : {};
  memory.pinned = Array.isArray(settings.pinnedTabs)
    ? settings.pinnedTabs.filter((p): p is string => typeof p === 'string')
    : [];
}

/** The memory as it stands, for checks. */
export const readingMemory = () => ({ ...memory, opening: [...memory.opening] });

// Debounced writes: bursts of changes become one write.
function debounced(ms: number, write: () => void): { schedule: () => void; now: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    schedule: () => {
      clearTimeout(timer);
      timer = setTimeout(write, ms);
    },
    now: () => {
      clearTimeout(timer);
      write();
    },
  };
}

export const lastTabs = debounced(500, () => persist({ lastTabs: getState().docs.map((d) => d.path) }));
export const placesWrite = debounced(800, () => persist({ places: memory.places }));

/** Puts an entry first in a keyed record and keeps at most `limit` entries. */
export function newestFirst<T>(record: Record<string, T>, key: string, value: T, limit: number): Record<string, T> {
  const out: Record<string, T> = { [key]: value };
  for (const [k, v] of Object.entries(record)) {
    if (Object.keys(out).length >= limit) break;
    if (k !== key) out[k] = v;
  }
  return out;
}

