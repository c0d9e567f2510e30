// The sheet chooser of the print and export dialogs: all sheets, this sheet,
// or a typed list of sheets.
import { useEffect, useState } from 'react';
import { parseSheets } from '../reading';
import { getState, setState, type DocState } from '../store';
import { pageLabel } from '../view';

export type SheetChoice = 'all' | 'this' | 'these';

/** The typed list a pages-view selection smaller than the document starts with, else null. */
export function presetList(doc: Pick<DocState, 'pages'>, preset: readonly number[] | null): string | null {
  if (!preset?.length || preset.length >= doc.pages.length) return null;
  const at = preset.filter((i) => doc.pages[i]);
  return at.length ? at.map((i) => pageLabel(doc.pages[i], i)).join(', ') : null;
}

/** The chosen sheets (indexes), or the typed list's message. */
export function chosenSheets(choice: SheetChoice, text: string, doc: Pick<DocState, 'pages' | 'page'>) {
  if (choice === 'all') return { pages: doc.pages.map((_, i) => i) };
  if (choice === 'this') return { pages: [doc.page] };
  return parseSheets(text, doc.pages);
}

export const sheetsPlaceholder = (doc: Pick<DocState, 'pages'>): string =>
  `1-3, ${doc.pages[0]?.label || '5'}`;

/** The chooser's state: starts on the preset selection (taken once), else "All" for a set, "This sheet" for one sheet. */
export function useSheetChooser(doc: DocState) {
  const [initial] = useState(() => presetList(doc, getState().presetPages));
  useEffect(() => {
    if (getState().presetPages) setState({ presetPages: null });
  }, []);
  const [choice, setChoice] = useState<SheetChoice>(initial !== null ? 'these' : doc.pages.length > 1 ? 'all' : 'this');
  const [text, setText] = useState(initial ?? '');
  const result = chosenSheets(choice, text, doc);
  const chooser = (
    <fieldset className="sheet-picker-field">
      <legend>Sheets</legend>
      <label>
        <input type="radio" name="sheets" checked={choice === 'all'} onChange={() => setChoice('all')} /> All{' '}
        {doc.pages.length}
      </label>
      <label>
        <input type="radio" name="sheets" checked={choice === 'this'} onChange={() => setChoice('this')} /> This sheet (
        {pageLabel(doc.pages[doc.page], doc.page)})
      </label>
      <label>
        <input type="radio" name="sheets" checked={choice === 'these'} onChange={() => setChoice('these')} /> These:
      </label>
      <input
        className="m-input sm"
        aria-label="Sheets to use"
        placeholder={sheetsPlaceholder(doc)}
        value={text}
        onFocus={() => setChoice('these')}
        onChange={(e) => setText(e.target.value)}
      />
      {'error' in result && (
        <p className="danger" role="alert">
          {result.error}
        </p>
      )}
    </fieldset>
  );
  return { chooser, sheets: 'pages' in result ? result.pages : null };
}
