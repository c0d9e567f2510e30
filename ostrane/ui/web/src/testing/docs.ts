// Document records for tests, shaped as the back end sends them.
import type { DocState } from '../bridge';

export function docState(id: number, path: string, pages = 3, extra: Partial<DocState> = {}): DocState {
  return {
    id,
    path,
    name: path.slice(path.lastIndexOf('/') + 1),
    pages: Array.from({ length: pages }, (_, i) => ({ uid: id * 100 + i, rev: 0, w: 595, h: 842 })),
    dirty: false,
    canUndo: false,
    canRedo: false,
    undoLabel: null,
    redoLabel: null,
    openMs: 3,
    untitled: false,
    encrypted: false,
    security: { kind: 'keep' },
    optimize: null,
    redacted: false,
    redaction: null,
    steps: [],
    future: [],
    ...extra,
  };
}
