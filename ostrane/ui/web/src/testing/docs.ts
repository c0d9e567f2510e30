// Document records for tests, shaped as the back end sends them.
import { blankDocState, type DocState } from '../base/bridge';

export function docState(id: number, path: string, pages = 3, extra: Partial<DocState> = {}): DocState {
  const list = Array.from({ length: pages }, (_, i) => ({ uid: id * 100 + i, rev: 0, w: 595, h: 842 }));
  return { ...blankDocState(id, path, list), ...extra };
}
