// The toolbar over the active PDF: the rail switch, the mode, page and zoom
// controls, the View, Tools and Save menus, undo and redo, and Find.
import { useState } from 'react';
import { Icon, type IconName } from '../base/Icon';
import { DropButton, type DropEntry } from '@velmo/menus/DropMenu';
import { pickAndCombine, redo, save, saveCopy, undo } from '../base/actions';
import { openFind } from '../reading/find';
import { toggleRail } from '../base/prefs';
import { startPresenting } from '../reading/presenting';
import { readFromHere, stopReading } from '../reading/reading';
import { activeDoc, getState, setState, useStore, type Doc, type Mode } from '../base/store';
import { toolsEntries } from './toolsMenu';
import { extractPages } from '../pages/pageTools';
import { gotoPage, setFit, setLayout, setZoom, toggleNight, zoomStep } from '../base/view';
import { useWindowWidth } from './windowWidth';

// A run of the toolbar's controls, kept whole as the window narrows.
const GROUP = 'flex items-center gap-0.5 flex-none';

const MODES: { mode: Mode; label: string; icon: IconName }[] = [
  { mode: 'read', label: 'Read', icon: 'read' },
  { mode: 'annotate', label: 'Annotate', icon: 'annotate' },
  { mode: 'edit', label: 'Edit', icon: 'type' },
  { mode: 'pages', label: 'Pages', icon: 'pages' },
];
const ZOOMS = [50, 75, 100, 125, 150, 200, 300, 400];

/** The page box: digits only; Enter goes to the typed page, clamped. */
function PageBox({ doc }: { doc: Doc }) {
  const [typed, setTyped] = useState<string | null>(null);
  const count = doc.pages.length;
  return (
    <span className={`page-nav ${GROUP}`}>
      <input
        className="m-input page-input w-14 text-center"
        aria-label="Page number"
        value={typed ?? String(doc.page + 1)}
        onFocus={(e) => {
          setTyped(String(doc.page + 1));
          e.target.select();
        }}
        onBlur={() => setTyped(null)}
        onChange={(e) => setTyped(e.target.value.replace(/\D/g, ''))}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          const n = Number(typed || '0');
          if (n !== 0) gotoPage(n - 1);
          e.currentTarget.blur();
        }}
      />
      <span className="muted text-[13px] px-1 whitespace-nowrap">{`/ ${count}`}</span>
    </span>
  );
}

function viewEntries(): DropEntry[] {
  const s = getState();
  const layout = (id: 'single' | 'two' | 'cover', label: string): DropEntry => ({ id, label, checked: s.layout === id, run: () => setLayout(id) });
  return [
    layout('single', 'One page at a time'),
    layout('two', 'Two pages side by side'),
    layout('cover', 'Two pages, cover on its own'),
    'separator',
    { id: 'night', label: 'Night reading', checked: s.night, run: toggleNight },
    { id: 'present', label: 'Present full screen', hint: 'F5', icon: 'present', run: () => void startPresenting() },
    s.reading
      ? { id: 'read', label: 'Stop reading aloud', icon: 'stop', run: stopReading }
      : { id: 'read', label: 'Read aloud from this page', icon: 'speaker', run: readFromHere },
  ];
}

function saveEntries(): DropEntry[] {
  return [
    { id: 'save', label: 'Save', hint: 'Ctrl S', run: () => void save() },
    { id: 'save-as', label: 'Save as…', run: () => setState({ dialog: 'export' }) },
    { id: 'save-copy', label: 'Save a copy…', hint: 'Ctrl Shift S', run: () => void saveCopy() },
    'separator',
    { id: 'combine', label: 'Combine files…', run: () => void pickAndCombine() },
    { id: 'extract', label: 'Extract pages…', run: () => void extractPages() },
  ];
}

function ZoomControls({ doc, width }: { doc: Doc; width: number }) {
  const percent = Math.round(doc.zoom * 100);
  return (
    <>
      {width >= 1100 && (
        <button type="button" className="m-btn icon" aria-label="Zoom out" title="Zoom out (Ctrl+-)" onClick={() => zoomStep(-1)}>
          <Icon name="zoomOut" />
        </button>
      )}
      <select
        className="m-select zoom-select w-[108px]"
        aria-label="Zoom"
        value={doc.fit ?? 'custom'}
        onChange={(e) => {
          const v = e.target.value;
          if (v === 'width' || v === 'page') setFit(v);
          else if (v !== 'custom') setZoom(Number(v) / 100);
        }}
      >
        {!doc.fit && <option value="custom">{`${percent}%`}</option>}
        <option value="width">Fit width</option>
        <option value="page">Fit page</option>
        {ZOOMS.map((z) => (
          <option key={z} value={String(z)}>{`${z} %`}</option>
        ))}
      </select>
      {width >= 1100 && (
        <button type="button" className="m-btn icon" aria-label="Zoom in" title="Zoom in (Ctrl+=)" onClick={() => zoomStep(1)}>
          <Icon name="zoomIn" />
        </button>
      )}
    </>
  );
}

function Navigation({ doc, width, hidden }: { doc: Doc; width: number; hidden: boolean }) {
  const wideNav = width >= 960;
  return (
    <div className={`toolbar-group ${GROUP}`} style={{ visibility: hidden ? 'hidden' : undefined }}>
      {wideNav && (
        <button type="button" className="m-btn icon" aria-label="Previous page" title="Previous page" disabled={doc.page === 0} onClick={() => gotoPage(doc.page - 1)}>
          <Icon name="chevLeft" />
        </button>
      )}
      <PageBox doc={doc} />
      {wideNav && (
        <button type="button" className="m-btn icon" aria-label="Next page" title="Next page" disabled={doc.page >= doc.pages.length - 1} onClick={() => gotoPage(doc.page + 1)}>
          <Icon name="chevRight" />
        </button>
      )}
      <ZoomControls doc={doc} width={width} />
      <DropButton label="View" title="View options" className="m-btn" align="left" entries={viewEntries}>
        <Icon name={getState().layout === 'single' ? 'fitPage' : 'twoPages'} />
        {width >= 1440 && <span>View</span>}
      </DropButton>
    </div>
  );
}

function History({ doc }: { doc: Doc }) {
  const undoTip = doc.undoLabel ? `Undo ${doc.undoLabel.toLowerCase()} (Ctrl+Z)` : 'Undo (Ctrl+Z)';
  const redoTip = doc.redoLabel ? `Redo ${doc.redoLabel.toLowerCase()} (Ctrl+Y)` : 'Redo (Ctrl+Y)';
  return (
    <div className={`toolbar-group ${GROUP}`}>
      <button type="button" className="m-btn icon" aria-label="Undo" title={undoTip} disabled={!doc.canUndo} onClick={() => void undo()}>
        <Icon name="undo" />
      </button>
      <button type="button" className="m-btn icon" aria-label="Redo" title={redoTip} disabled={!doc.canRedo} onClick={() => void redo()}>
        <Icon name="redo" />
      </button>
    </div>
  );
}

function SaveButton({ doc, width }: { doc: Doc; width: number }) {
  const label = doc.dirty ? 'Save' : 'Save a copy';
  return (
    <div className={`split-button ${GROUP}`}>
      <button
        type="button"
        className="m-btn primary rounded-r-none"
        aria-label={label}
        title={doc.dirty ? 'Save (Ctrl+S)' : 'Save a copy (Ctrl+Shift+S)'}
        onClick={() => void (doc.dirty ? save(doc.id) : saveCopy())}
      >
        <Icon name="save" />
        {width >= 1100 && <span>{label}</span>}
      </button>
      <DropButton label="More save options" className="m-btn primary icon w-7 rounded-l-none" entries={saveEntries}>
        <Icon name="chevDown" />
      </DropButton>
    </div>
  );
}

export function Toolbar() {
  const doc = useStore(activeDoc);
  const mode = useStore((s) => s.mode);
  const rail = useStore((s) => s.rail);
  const width = useWindowWidth();
  if (!doc) return null;
  return (
    <div className="toolbar h-14 flex-none flex items-center gap-1 px-2 bg-surface border-b border-line min-w-0" role="toolbar" aria-label="Document">
      <button type="button" className="m-btn icon" aria-label="Toggle pages rail" title="Pages rail (Ctrl+B)" aria-pressed={rail} onClick={toggleRail}>
        <Icon name="rail" />
      </button>
      <div className={`mode-switch ${GROUP} bg-surface-2 border border-line rounded-[10px] p-0.5`} role="radiogroup" aria-label="Mode">
        {MODES.map((m) => (
          <button key={m.mode} type="button" role="radio" aria-checked={mode === m.mode} aria-label={m.label} title={m.label} className="m-btn h-[30px] px-2 aria-checked:bg-tint aria-checked:text-blue-text" onClick={() => setState({ mode: m.mode })}>
            <Icon name={m.icon} />
            {width >= 1280 && <span>{m.label}</span>}
          </button>
        ))}
      </div>
      <Navigation doc={doc} width={width} hidden={mode === 'pages'} />
      <span className="toolbar-spring flex-1 min-w-0" />
      <History doc={doc} />
      <DropButton label="Tools" className="m-btn" entries={toolsEntries}>
        <Icon name="more" />
        {width >= 1440 && <span>Tools</span>}
      </DropButton>
      {width >= 900 && (
        <button type="button" className="m-btn" aria-label="Find" title="Find (Ctrl+F)" onClick={openFind}>
          <Icon name="search" />
          {width >= 1440 && <span>Find</span>}
        </button>
      )}
      <SaveButton doc={doc} width={width} />
    </div>
  );
}
