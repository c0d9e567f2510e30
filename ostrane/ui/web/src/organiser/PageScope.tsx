// The page-scope picker the print, export, crop, marks and text-recognition
// dialogs share: "All pages" or typed page ranges, started from the pages the
// page menu left for the next dialog.
import { useEffect, useState, type ReactNode } from 'react';
import { presetScope, scopePages, type Scope } from './pageRanges';
import { getState, setState } from '../base/store';

export interface PageScopePicker {
  /** The chosen indexes (sorted, distinct, 0-based), or the ranges' error text. */
  scope: Scope;
  /** "All pages" is chosen (rather than ranges that may happen to name every page). */
  all: boolean;
  controls: ReactNode;
}

/** The picker for a dialog over `count` pages; it takes the preset pages when the dialog opens, and clears them. */
export function usePageScope(count: number, open: boolean): PageScopePicker {
  const [all, setAll] = useState(true);
  const [text, setText] = useState('');
  useEffect(() => {
    if (!open) return;
    const start = presetScope(getState().presetPages, count);
    setAll(start.all);
    setText(start.text);
    setState({ presetPages: null });
  }, [open]);
  const controls = (
    <div className="page-scope flex flex-wrap gap-2.5 items-center border-none p-0 mt-[14px] mx-0 mb-0 text-[13px] [&_.danger]:text-danger [&_.danger]:w-full [&_.danger]:m-0" role="radiogroup" aria-label="Pages">
      <label>
        <input type="radio" name="page-scope" checked={all} onChange={() => setAll(true)} /> All pages
      </label>
      <label>
        <input type="radio" name="page-scope" checked={!all} onChange={() => setAll(false)} /> Pages
      </label>
      <input
        className="m-input"
        aria-label="Page ranges"
        placeholder={`1-3, 5, 8-${count}`}
        value={text}
        onFocus={() => setAll(false)}
        onChange={(e) => setText(e.target.value)}
      />
    </div>
  );
  return { scope: scopePages(all, text, count), all, controls };
}
