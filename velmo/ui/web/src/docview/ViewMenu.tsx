// The toolbar's view controls: the Sheet / Document switch and the view
// options menu (page layouts, page themes, ruler, split, presenting and
// reading aloud).
import { Icon } from '../ContextMenu';
import { setDocView } from '../actions';
import { featureReady } from '../features';
import { openMenu, type MenuEntry } from '../menuHost';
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

const LAYOUTS: [AppState['docLayout'], string][] = [
  ['single', 'One page at a time'],
  ['two', 'Two pages side by side'],
  ['cover', 'Two pages, cover on its own'],
];
const THEMES: PageTheme[] = ['normal', 'night', 'sepia', 'contrast'];

/** The entries of the view options menu; a checked entry carries the check icon. */
export function viewMenuItems(s: AppState, d: DocState): MenuEntry[] {
  const check = (on: boolean) => (on ? { icon: 'check' as const } : {});
  return [
    ...LAYOUTS.map(([layout, label]) => ({
      id: `layout-${layout}`,
      label,
      ...check(d.docView && s.docLayout === layout),
      run: () => setLayout(layout),
    })),
    'separator',
    ...THEMES.map((theme) => ({
      id: `theme-${theme}`,
      label: PAGE_THEME_LABELS[theme],
      ...check(s.pageTheme === theme),
      run: () => setPageTheme(theme),
    })),
    'separator',
    { id: 'ruler', label: 'Reading ruler', ...check(s.ruler), run: toggleRuler },
    { id: 'split', label: 'Split view (two panes)', ...check(s.split), run: toggleSplit },
    { id: 'present', label: 'Present full screen', hint: 'F5', run: present },
    s.reading
      ? { id: 'read-aloud', label: 'Stop reading aloud', run: stopReading }
      : { id: 'read-aloud', label: 'Read aloud from this page', run: () => void readAloud(d.id, d.page) },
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
      <button
        type="button"
        className="m-btn icon sm"
        title={OPTIONS_TITLE}
        aria-label="View options"
        aria-haspopup="menu"
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          openMenu({ kind: 'view', x: r.left, y: r.bottom + 4, label: 'View options', items: viewMenuItems(getState(), doc) });
        }}
      >
        <ChevronDown />
      </button>
    </>
  );
}
