// The page's one store. Views read it through selectors; actions replace its
// top-level members by merging a patch, never mutating in place.
import { create } from 'zustand';
import type { BuildInfo, DocMeta, OpenedDoc } from './engine';

export type Theme = 'system' | 'light' | 'dark';

/** One open drawing: what open_pdf answered plus the page's own view of it. */
export interface DocState extends OpenedDoc {
  page: number;
  meta: DocMeta;
}

export interface AppState {
  ready: boolean;
  docs: DocState[];
  active: number | null;
  theme: Theme;
  build: BuildInfo | null;
  winW: number;
}

export const initialState = (): AppState => ({
  ready: false,
  docs: [],
  active: null,
  theme: 'system',
  build: null,
  winW: typeof window !== 'undefined' && window.innerWidth > 0 ? window.innerWidth : 1440,
});

export const useStore = create<AppState>()(initialState);

export const getState = useStore.getState;
export const setState = useStore.setState;
export const subscribe = useStore.subscribe;

/** Replaces members of one document; the others are untouched. */
export function updateDoc(id: number, patch: Partial<DocState> | ((d: DocState) => Partial<DocState>)): void {
  setState((s) => ({
    docs: s.docs.map((d) => (d.id === id ? { ...d, ...(typeof patch === 'function' ? patch(d) : patch) } : d)),
  }));
}

export const activeDoc = (s: AppState): DocState | null => s.docs.find((d) => d.id === s.active) ?? null;
export const isNarrow = (s: AppState): boolean => s.winW < 900;
