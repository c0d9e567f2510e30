// Every command the palette offers, with its group and the keys that also run it.
import { closeDoc, cycleTab, pickAndCombine, pickAndOpen, redo, reopenClosed, save, saveCopy, undo, edit } from '../base/actions';
import { fillMyDetails, makeFillable } from '../forms/formFilling';
import { showHistory } from './history';
import { bookmarkHere, deletePages, duplicate, extractPages, flatten, insertBlank, insertFilesChosen, rotate, targetUids, uprightLandscape } from '../pages/pageTools';
import { attachFiles } from '../pages/railActions';
import { setReopenTabs, setTheme, toggleRail } from '../base/prefs';
import { startPresenting } from '../reading/presenting';
import { readFromHere, stopReading } from '../reading/reading';
import { startRedacting } from '../redact/RedactTools';
import { activeDoc, getState, setState, type AppState } from '../base/store';
import { openFind } from '../reading/find';
import { gotoPage, setFit, setLayout, setZoom, toggleNight, zoomStep } from '../base/view';
import { deleteBlankPages, emailCopy, extractPictures, nUp } from '../dialogs/fileTools';

export type Group = 'File' | 'Edit' | 'View' | 'Pages' | 'Navigate' | 'App';

export interface Command {
  id: string;
  title: string;
  group: Group;
  keys?: string;
  needsDoc?: boolean;
  run: () => void;
}

const dialog = (name: string) => () => setState({ dialog: name });
const mode = (m: AppState['mode']) => () => setState({ mode: m });
const page = () => activeDoc()?.page ?? 0;
const docWith = (id: string, title: string, group: Group, run: () => void, keys?: string): Command => ({ id, title, group, run, keys, needsDoc: true });
const always = (id: string, title: string, group: Group, run: () => void, keys?: string): Command => ({ id, title, group, run, keys });

export const commands: Command[] = [
  always('open', 'Open PDF…', 'File', () => void pickAndOpen(), 'Ctrl O'),
  docWith('save', 'Save', 'File', () => void save(), 'Ctrl S'),
  docWith('save-as', 'Save as…', 'File', dialog('export')),
  docWith('save-copy', 'Save a copy…', 'File', () => void saveCopy(), 'Ctrl Shift S'),
  always('combine', 'Combine files into one PDF…', 'File', () => void pickAndCombine()),
  docWith('compare', 'Compare files…', 'File', dialog('compare')),
  docWith('undo', 'Undo', 'Edit', () => void undo(), 'Ctrl Z'),
  docWith('redo', 'Redo', 'Edit', () => void redo(), 'Ctrl Y'),
  docWith('mode-read', 'Read mode', 'View', mode('read')),
  docWith('mode-edit', 'Edit text on the page', 'Edit', mode('edit')),
  docWith('mode-pages', 'Organise pages', 'Pages', mode('pages')),
  docWith('rotate-cw', 'Rotate pages right', 'Pages', () => void rotate(1), 'Ctrl ]'),
  docWith('rotate-ccw', 'Rotate pages left', 'Pages', () => void rotate(-1), 'Ctrl ['),
  docWith('delete-pages', 'Delete pages', 'Pages', () => void deletePages(), 'Del in Pages'),
  docWith('duplicate', 'Duplicate pages', 'Pages', () => void duplicate(), 'Ctrl D in Pages'),
  docWith('insert-blank', 'Insert blank page', 'Pages', () => void insertBlank()),
  docWith('insert-file', 'Insert pages from a file…', 'Pages', () => void insertFilesChosen()),
  docWith('extract', 'Extract pages to a new PDF…', 'Pages', () => void extractPages()),
  docWith('split', 'Split PDF…', 'Pages', () => setState({ mode: 'pages', dialog: 'split' })),
  docWith('protect', 'Protect with a password…', 'File', dialog('protect')),
  docWith('optimize', 'Reduce file size…', 'File', dialog('optimize')),
  docWith('marks', 'Add header, footer, page numbers or Bates…', 'Edit', dialog('marks')),
  docWith('watermark', 'Add watermark…', 'Edit', dialog('watermark')),
  docWith('export', 'Save as images or text…', 'File', dialog('export')),
  docWith('print', 'Print…', 'File', dialog('print'), 'Ctrl P'),
  docWith('properties', 'Document properties', 'File', dialog('properties'), 'Ctrl D'),
  docWith('flatten', 'Flatten comments and form fields', 'Edit', () => void flatten()),
  docWith('background', 'Add a page background colour…', 'Edit', dialog('background')),
  docWith('crop', 'Crop pages…', 'Pages', dialog('crop')),
  docWith('labels', 'Number pages (page labels)…', 'Pages', dialog('labels')),
  docWith('bookmark-add', 'Edit bookmarks', 'Navigate', () => setState({ mode: 'read', rail: true, railTab: 'bookmarks', bookmarkEdit: true })),
  docWith('ocr', 'Recognise text in scanned pages (OCR)…', 'Edit', dialog('ocr')),
  docWith('trim', 'Remove white margins', 'Pages', () => {
    const doc = activeDoc();
    const uids = targetUids(doc);
    void edit({ kind: 'cropToContent', uids: uids.length > 1 ? uids : (doc?.pages.map((p) => p.uid) ?? []), pad: 6 });
  }),
  docWith('attach', 'Attach a file to this PDF…', 'File', () => void attachFiles()),
  docWith('redact', 'Redact: mark text or areas', 'Edit', startRedacting),
  docWith('redact-find', 'Find and redact: words, a phrase, a regular expression or patterns…', 'Edit', () => setState({ mode: 'annotate', dialog: 'redactFind' })),
  docWith('redact-apply', 'Apply redactions (saves a new -redacted file)…', 'Edit', () => setState({ mode: 'annotate', dialog: 'redactApply' })),
  docWith('sanitize', 'Remove hidden information (sanitise)…', 'File', dialog('sanitize')),
  docWith('make-fillable', 'Make this form fillable (find fields)', 'Edit', () => void makeFillable()),
  docWith('fill-details', 'Fill in my details', 'Edit', () => void fillMyDetails()),
  always('profile', 'My details for forms…', 'App', dialog('profile')),
  docWith('layout-single', 'One page at a time', 'View', () => setLayout('single')),
  docWith('layout-two', 'Two pages side by side', 'View', () => setLayout('two')),
  docWith('layout-cover', 'Two pages, cover on its own', 'View', () => setLayout('cover')),
  docWith('night', 'Night reading (dark pages)', 'View', toggleNight),
  docWith('present', 'Present full screen', 'View', () => void startPresenting(), 'F5'),
  docWith('read-aloud', 'Read aloud from this page', 'View', readFromHere),
  always('stop-reading', 'Stop reading aloud', 'View', stopReading),
  docWith('close', 'Close tab', 'File', () => {
    const id = getState().active;
    if (id !== null) closeDoc(id);
  }, 'Ctrl W'),
  always('next-tab', 'Next tab', 'File', () => cycleTab(1), 'Ctrl Tab'),
  always('prev-tab', 'Previous tab', 'File', () => cycleTab(-1), 'Ctrl Shift Tab'),
  docWith('find', 'Find in document', 'Navigate', openFind, 'Ctrl F'),
  docWith('first', 'Go to first page', 'Navigate', () => gotoPage(0), 'Home'),
  docWith('next-page', 'Next page', 'Navigate', () => gotoPage(page() + 1)),
  docWith('prev-page', 'Previous page', 'Navigate', () => gotoPage(page() - 1)),
  docWith('last', 'Go to last page', 'Navigate', () => gotoPage(Number.MAX_SAFE_INTEGER), 'End'),
  docWith('zoom-in', 'Zoom in', 'View', () => zoomStep(1), 'Ctrl ='),
  docWith('zoom-out', 'Zoom out', 'View', () => zoomStep(-1), 'Ctrl -'),
  docWith('fit-width', 'Fit width', 'View', () => setFit('width'), 'Ctrl 0'),
  docWith('fit-page', 'Fit page', 'View', () => setFit('page'), 'Ctrl 9'),
  docWith('actual', 'Actual size (100%)', 'View', () => setZoom(1), 'Ctrl 1'),
  always('rail', 'Show or hide pages rail', 'View', toggleRail, 'Ctrl B'),
  always('theme-light', 'Theme: light', 'App', () => setTheme('light')),
  always('theme-sepia', 'Theme: sepia (warm, for long reads)', 'App', () => setTheme('sepia')),
  always('theme-contrast', 'Theme: high contrast', 'App', () => setTheme('contrast')),
  docWith('ruler', 'Reading ruler (a band that follows the pointer)', 'View', () => setState((s) => ({ ruler: !s.ruler }))),
  docWith('split', 'Split view: this document in two panes', 'View', () => setState((s) => ({ split: !s.split }))),
  docWith('bookmark-here', 'Bookmark this page', 'Navigate', () => void bookmarkHere(), 'Ctrl Shift B'),
  docWith('blank-pages', 'Delete blank pages', 'Pages', () => void deleteBlankPages()),
  docWith('upright', 'Turn landscape pages upright', 'Pages', () => void uprightLandscape()),
  docWith('extract-pictures', 'Save all pictures to a folder…', 'File', () => void extractPictures()),
  docWith('two-up', 'Two pages per sheet (new PDF)', 'File', () => void nUp(2, 1)),
  docWith('four-up', 'Four pages per sheet (new PDF)', 'File', () => void nUp(2, 2)),
  docWith('booklet', 'Booklet to fold and staple (new PDF)', 'File', () => void nUp(2, 1, true)),
  docWith('email', 'Email a copy…', 'File', () => void emailCopy()),
  docWith('history', 'Undo history…', 'Edit', () => showHistory(), 'Ctrl Alt Z'),
  always('shortcuts', 'Keyboard shortcuts', 'App', dialog('shortcuts'), '?'),
  always('reopen-closed', 'Reopen closed tab', 'File', () => void reopenClosed(), 'Ctrl Shift T'),
  always('reopen-tabs', 'Reopen my tabs when Ostrane starts (on/off)', 'App', () => setReopenTabs(!getState().reopenTabs)),
  always('theme-dark', 'Theme: dark', 'App', () => setTheme('dark')),
  always('theme-system', 'Theme: match your system', 'App', () => setTheme('system')),
  always('welcome', 'Show welcome tour', 'App', () => setState({ onboarding: true })),
];

/** 0 or more when the title matches: where the query starts in it, else 100 plus the gaps of a subsequence match; −1 for none. */
export function matchScore(title: string, query: string): number {
  if (!query) return 0;
  const t = title.toLowerCase();
  const q = query.toLowerCase();
  const at = t.indexOf(q);
  if (at >= 0) return at;
  let qi = 0;
  let gaps = 0;
  for (const ch of t) {
    if (qi === q.length) break;
    if (ch === q[qi]) qi += 1;
    else if (qi > 0) gaps += 1;
  }
  return qi === q.length ? 100 + gaps : -1;
}

export interface PaletteEntry {
  id: string;
  title: string;
  group: Group;
  keys?: string;
  run: () => void;
}

const PAGE_QUERY = /^\s*(?:p|page|go\s*to)?\s*(\d+)\s*$/i;

export function paletteEntries(query: string, s: AppState = getState()): PaletteEntry[] {
  const doc = activeDoc(s);
  const entries: PaletteEntry[] = [];
  const number = PAGE_QUERY.exec(query);
  if (doc && number && Number(number[1]) >= 1) {
    const n = Math.min(Number(number[1]), doc.pages.length);
    entries.push({ id: 'goto', title: `Go to page ${n}`, group: 'Navigate', run: () => gotoPage(n - 1) });
  }
  const scored = commands
    .filter((c) => !c.needsDoc || doc)
    .map((c, i) => ({ c, i, score: matchScore(c.title, query.trim()) }))
    .filter((x) => x.score >= 0)
    .sort((a, b) => a.score - b.score || a.i - b.i);
  return entries.concat(scored.map((x) => x.c));
}
