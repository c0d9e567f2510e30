// The records the back end sends for open documents.

export interface PageInfo {
  uid: number;
  rev: number;
  w: number;
  h: number;
}

export interface RedactionInfo {
  original?: string;
  marks?: number;
  traces?: number;
  notes?: string[];
  file?: { path: string; traces: number; error: string | null } | null;
}

/** One open PDF as the back end describes it. */
export interface DocState {
  id: number;
  path: string;
  name: string;
  pages: PageInfo[];
  dirty: boolean;
  canUndo: boolean;
  canRedo: boolean;
  undoLabel: string | null;
  redoLabel: string | null;
  openMs: number;
  untitled: boolean;
  encrypted: boolean;
  security: unknown;
  optimize: unknown;
  redacted: boolean;
  redaction: RedactionInfo | null;
  steps: string[];
  future: string[];
}

/** A freshly opened, unchanged document's record. */
export function blankDocState(id: number, path: string, pages: PageInfo[]): DocState {
  return {
    id,
    path,
    name: path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1),
    pages,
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
  };
}

