// The actions that switch the document view's reading modes. Menus, the
// palette and the keys call these; the document view answers to the state
// they set.
import { persist, setDocView } from '../actions';
import { whenReady } from '../features';
import { activeDoc, getState, setState, type AppState } from '../store';

export type DocLayout = AppState['docLayout'];
export type PageTheme = AppState['pageTheme'];

/** Turns the active document's document view on when it is off. */
function documentViewOn(): void {
  const d = activeDoc(getState());
  if (d && !d.docView) setDocView(true, d.id);
}

export function setLayout(layout: DocLayout): void {
  whenReady('readingModes', () => {
    documentViewOn();
    setState({ docLayout: layout });
    persist({ docLayout: layout });
  });
}

export function setPageTheme(theme: PageTheme): void {
  whenReady('readingModes', () => {
    setState({ pageTheme: theme });
    persist({ pageTheme: theme });
  });
}

export function toggleRuler(): void {
  whenReady('readingModes', () => setState((s) => ({ ruler: !s.ruler })));
}

export function toggleSplit(): void {
  whenReady('readingModes', () => {
    documentViewOn();
    setState((s) => ({ split: !s.split }));
  });
}

export function present(): void {
  whenReady('readingModes', () => {
    if (activeDoc(getState())) setState({ presenting: true });
  });
}
