// The toolbar's view controls: the Sheet / Document switch and the view
// options menu (page layouts, page themes, ruler, split, presenting and
// reading aloud).
import { Icon, type IconName } from '../ContextMenu';
import { setDocView } from '../actions';
import { featureReady } from '../features';
import { DropButton, type DropEntry } from '../menus/DropMenu';
import { readAloud, stopReading } from '../speech';
import { toolbarShows } from '../menus/toolbarWidths';
import { getState, isDocumentView, useStore, type AppState, type DocState } from '../store';
import { present, setLayout, setPageTheme, toggleRuler, toggleSplit } from './readingActions';
import { PAGE_THEME_LABELS, type PageTheme } from './themes';

const SHEET_TITLE = 'Sheet view: one sheet at a time, for drawing, measuring and comparing';
const DOC_TITLE = 'Document view: every page in one scroll, for reading';
const DOC_LATER_TITLE =
  'Document view comes back in Select: Markup, Measure, Compare, Edit text and Redact work on one sheet';
const OPTIONS_TITLE = 'View options: pages side by side, night and sepia pages, ruler, split, present, read aloud';

const LAYOUTS: [AppState['docLayout'], string, IconName][] = [
  ['single', 'One page at a time', 'fitPage'],
  ['two', 'Two pages side by side', 'twoPages'],
  ['cover', 'Two pages, cover on its own', 'read'],
];
const THEMES: [PageTheme, IconName][] = [
  ['normal', 'sun'],
  ['night', 'moon'],
  ['sepia', 'sun'],
  ['contrast', 'contrast'],
];

/** The entries of the view options menu, in their order, with the state of the moment. */
export function viewMenuItems(s: AppState, d: DocState): DropEntry[] {
  return [
    ...LAYOUTS.map(([layout, label, icon]) => ({
      id: `layout-${layout}`,
      label,
      icon,
      checked: d.docView && s.docLayout === layout,
      run: () => setLayout(layout),
    })),
    'separator',
    ...THEMES.map(([theme, icon]) => ({
      id: `theme-${theme}`,
      label: PAGE_THEME_LABELS[theme],
      icon,
      checked: s.pageTheme === theme,
      run: () => setPageTheme(theme),
    })),
    'separator',
    { id: 'ruler', label: 'Reading ruler', icon: 'ruler', checked: s.ruler, run: toggleRuler },
    { id: 'split', label: 'Split view (two panes)', icon: 'splitView', checked: s.split, run: toggleSplit },
    { id: 'present', label: 'Present full screen', icon: 'present', hint: 'F5', run: present },
    s.reading
      ? { id: 'read-aloud', label: 'Stop reading aloud', icon: 'stop', run: stopReading }
      : { id: 'read-aloud', label: 'Read aloud from this page', icon: 'speaker', run: () => void readAloud(d.id, d.page) },
  ];
}

function ChevronDown() {
  return (
    <svg width={18} height={18} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.75} aria-hidden>
      <path d="M6 9l6 6 6-6" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export function ViewControls({ doc }: { doc: DocState }) {
  const shows = toolbarShows(useStore((s) => s.winW));
  const applies = useStore((s) => isDocumentView(s, doc));
  if (shows.narrow) return null;
  const words = shows.viewWords;
  const ready = featureReady('readingModes');
  const later = doc.docView && !applies;
  return (
    <>
      <div className="view-switch" role="radiogroup" aria-label="View">
        <button
          type="button"
          role="radio"
          aria-checked={!doc.docView}
          className={`m-btn sm${words ? '' : ' icon'}`}
          title={SHEET_TITLE}
          aria-label="Sheet"
          onClick={() => setDocView(false, doc.id)}
        >
          <Icon name="sheet" />
          {words && <span>Sheet</span>}
        </button>
        <button
          type="button"
          role="radio"
          aria-checked={doc.docView}
          aria-disabled={ready ? undefined : true}
          className={`m-btn sm${words ? '' : ' icon'}${later ? ' later' : ''}`}
          title={later ? DOC_LATER_TITLE : DOC_TITLE}
          aria-label="Document"
          onClick={() => ready && setDocView(true, doc.id)}
        >
          <Icon name="read" />
          {words && <span>Document</span>}
        </button>
      </div>
      <DropButton label="View options" title={OPTIONS_TITLE} className="m-btn icon sm" align="left" entries={() => viewMenuItems(getState(), doc)}>
        <ChevronDown />
      </DropButton>
    </>
  );
}
