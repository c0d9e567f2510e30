// The main toolbar: the rail toggle, modes, sheet and zoom controls, undo and
// redo, the list and panel toggles, and the Save, Export review and (in a
// narrow window) More menus. Controls drop out as the window narrows.
import { copyPicture as copySheetPicture } from '../output/copy';
import type { MouseEvent, ReactNode } from 'react';
import { redo, save, saveAs, saveCopy, setDocView, showHistory, toggleList, togglePanel, undo, afterCommits, emailCopy } from '../actions';
import { Icon } from '../ContextMenu';
import { featureControl, whenReady } from '../features';
import { openDialog } from '../palette/commands';
import { exportList } from '../panels/exportList';
import { ViewControls } from '../docview/ViewMenu';
import { PageScaleButton } from '../scale/PageScaleButton';
import { useStore, type DocState } from '../store';
import { ViewerControls } from '../ViewerControls';
import { fitSheet, nextSheet, prevSheet, toggleRail, zoomBy } from '../view';
import { DropButton, type DropEntry } from './DropMenu';
import { ModeGroup } from './ModeGroup';
import { toolbarShows } from './toolbarWidths';

const lower = (label: string | null) => (label ? ` ${label.toLowerCase()}` : '');

/** Copying the sheet as a picture comes with printing and export. */

function saveEntries(mail: boolean): DropEntry[] {
  return [
    { id: 'save', label: 'Save', hint: 'Ctrl S', run: () => void afterCommits().then(() => save()) },
    { id: 'save-as', label: 'Save as…', run: () => void saveAs() },
    { id: 'save-copy', label: 'Save a copy…', hint: 'Ctrl Shift S', run: () => void saveCopy() },
    'separator',
    { id: 'compress', label: 'Compress (smaller file)…', icon: 'file', run: () => openDialog('compress', 'compress') },
    { id: 'protect', label: 'Protect with a password…', icon: 'lock', run: () => openDialog('protect') },
    ...(mail ? [{ id: 'email', label: 'Email a copy…', icon: 'export' as const, run: () => void emailCopy() }] : []),
  ];
}

/** The review exports, worded as in the Export review menu or (longer) in the More menu. */
function exportEntries(long: boolean): DropEntry[] {
  return [
    { id: 'xlsx', label: long ? 'Export markups list to Excel' : 'Markups list to Excel (.xlsx)', icon: 'list', run: () => void exportList('xlsx') },
    { id: 'csv', label: long ? 'Export markups list to CSV' : 'Markups list to CSV', icon: 'file', run: () => void exportList('csv') },
    { id: 'pdf', label: long ? 'Export markups summary to PDF' : 'Markups summary to PDF', icon: 'file', run: () => void exportList('pdf') },
    { id: 'copy', label: 'PDF with markups (a copy)', icon: 'sheet', run: () => void saveCopy() },
    { id: 'sheets', label: 'Sheets as pictures or text…', icon: 'export', run: () => openDialog('exportPages', 'exportPages') },
    { id: 'print', label: 'Print…', icon: 'printer', hint: 'Ctrl P', run: () => openDialog('print', 'print') },
    { id: 'copy-picture', label: 'Copy sheet as a picture', icon: 'sheet', run: () => void copySheetPicture() },
  ];
}

interface MoreState {
  doc: DocState;
  veryNarrow: boolean;
  list: boolean;
  overlay: string | null;
}

function moreEntries({ doc, veryNarrow, list, overlay }: MoreState): DropEntry[] {
  const { meta } = doc;
  const scale = doc.scales[doc.page];
  const last = doc.pages.length - 1;
  const first: DropEntry[] = veryNarrow
    ? [
        { id: 'sign', label: 'Sign or add initials…', icon: 'signature', run: () => openDialog('sign', 'sign') },
        { id: 'undo', label: `Undo${lower(meta.undoLabel)}`, icon: 'undo', hint: 'Ctrl Z', disabled: !meta.canUndo, run: () => void undo() },
        { id: 'redo', label: `Redo${lower(meta.redoLabel)}`, icon: 'redo', hint: 'Ctrl Y', disabled: !meta.canRedo, run: () => void redo() },
        { id: 'fit', label: 'Fit sheet', icon: 'fit', hint: 'Ctrl 0', run: () => fitSheet() },
      ]
    : [];
  return [
    ...first,
    { id: 'zoom-in', label: 'Zoom in', icon: 'zoomIn', hint: 'Ctrl =', run: () => zoomBy(1.25) },
    { id: 'zoom-out', label: 'Zoom out', icon: 'zoomOut', hint: 'Ctrl -', run: () => zoomBy(0.8) },
    { id: 'prev', label: 'Previous sheet', icon: 'chevronLeft', hint: 'PgUp', disabled: doc.page === 0, run: prevSheet },
    { id: 'next', label: 'Next sheet', icon: 'chevronRight', hint: 'PgDn', disabled: doc.page >= last, run: nextSheet },
    {
      id: 'scale',
      label: scale ? `Page scale ${scale.label}…` : 'Set page scale…',
      icon: 'ruler',
      run: () => openDialog('scale', 'scale'),
    },
    'separator',
    { id: 'list', label: 'Markups list', icon: 'list', hint: 'Ctrl L', checked: list, run: toggleList },
    ...(veryNarrow
      ? [{ id: 'panel', label: 'Review panel', icon: 'panel' as const, hint: 'Ctrl .', checked: overlay === 'panel', run: togglePanel }]
      : []),
    {
      id: 'history',
      label: 'Undo history…',
      icon: 'history',
      hint: 'Ctrl Alt Z',
      disabled: !meta.canUndo && !meta.canRedo,
      run: () => showHistory(),
    },
    { id: 'doc-view', label: 'Document view', icon: 'read', checked: doc.docView, run: () => whenReady('readingModes', () => setDocView(!doc.docView)) },
    'separator',
    ...exportEntries(true),
  ];
}

function ToolbarButton({
  label,
  title,
  pressed,
  disabled,
  onClick,
  onContextMenu,
  children,
}: {
  label: string;
  title: string;
  pressed?: boolean;
  disabled?: boolean;
  onClick: (e: MouseEvent) => void;
  onContextMenu?: (e: MouseEvent) => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="m-btn icon sm"
      aria-label={label}
      title={title}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={onClick}
      onContextMenu={onContextMenu}
    >
      {children}
    </button>
  );
}

export function MainToolbar({ doc }: { doc: DocState }) {
  const shows = toolbarShows(useStore((s) => s.winW));
  const { narrow, editing } = shows;
  const rail = useStore((s) => s.rail);
  const panel = useStore((s) => s.panel);
  const list = useStore((s) => s.list);
  const overlay = useStore((s) => s.overlay);
  const mail = useStore((s) => s.mail);
  const { meta } = doc;

  return (
    <div
      className={`toolbar main-toolbar${shows.scaleWord ? '' : ' scale-value-only'}`}
      role="toolbar"
      aria-label="Main toolbar"
    >
      <ToolbarButton
        label="Show sheets"
        title="Sheets (Ctrl+B)"
        pressed={narrow ? overlay === 'rail' : rail}
        onClick={toggleRail}
      >
        <Icon name="rail" />
      </ToolbarButton>
      <ModeGroup />
      <span className="toolbar-sep" />
      <ViewerControls doc={doc} />
      {!narrow && (
        <>
          <span className="toolbar-sep" />
          <ViewControls doc={doc} />
          <PageScaleButton doc={doc} />
        </>
      )}
      <span className="toolbar-fill" />
      {editing && (
        <button
          type="button"
          className={`m-btn sm${shows.signWord ? '' : ' icon'}`}
          aria-label="Sign"
          {...featureControl('sign', 'Sign: add a signature or initials (draw, type or a photo)', () => openDialog('sign'))}
        >
          <Icon name="signature" />
          {shows.signWord && <span>Sign</span>}
        </button>
      )}
      {editing && (
        <>
          <ToolbarButton
            label="Undo"
            title={meta.undoLabel ? `Undo${lower(meta.undoLabel)} (Ctrl+Z; right-click for the history)` : 'Undo (Ctrl+Z)'}
            disabled={!meta.canUndo}
            onClick={() => void undo()}
            onContextMenu={(e) => {
              e.preventDefault();
              showHistory(e.clientX, e.clientY);
            }}
          >
            <Icon name="undo" />
          </ToolbarButton>
          <ToolbarButton
            label="Redo"
            title={meta.redoLabel ? `Redo${lower(meta.redoLabel)} (Ctrl+Y)` : 'Redo (Ctrl+Y)'}
            disabled={!meta.canRedo}
            onClick={() => void redo()}
          >
            <Icon name="redo" />
          </ToolbarButton>
        </>
      )}
      {shows.undoHistory && (
        <ToolbarButton
          label="Undo history"
          title="Undo history: go back to any step (Ctrl+Alt+Z)"
          disabled={!meta.canUndo && !meta.canRedo}
          onClick={(e) => showHistory(e.clientX - 140, e.clientY + 20)}
        >
          <Icon name="history" />
        </ToolbarButton>
      )}
      {!narrow && (
        <ToolbarButton label="Markups list" title="Markups list (Ctrl+L)" pressed={list} onClick={toggleList}>
          <Icon name="list" />
        </ToolbarButton>
      )}
      {editing && (
        <ToolbarButton
          label="Review panel"
          title="Review panel (Ctrl+.)"
          pressed={narrow ? overlay === 'panel' : panel}
          onClick={togglePanel}
        >
          <Icon name="panel" />
        </ToolbarButton>
      )}
      <span className="toolbar-sep" />
      <div className="split-button">
        <button
          type="button"
          className={`m-btn sm${narrow ? ' icon' : ''}`}
          title="Save markups into the PDF (Ctrl+S)"
          aria-label={narrow ? (meta.dirty ? 'Save' : 'Saved') : undefined}
          onClick={() => void afterCommits().then(() => save())}
        >
          <Icon name="save" />
          {!narrow && <span>{meta.dirty ? 'Save' : 'Saved'}</span>}
        </button>
        <DropButton label="More save options" entries={() => saveEntries(mail)}>
          <Icon name="chevronDown" size={16} />
        </DropButton>
      </div>
      {narrow ? (
        <DropButton
          label="More"
          className="m-btn sm"
          entries={() => moreEntries({ doc, veryNarrow: !editing, list, overlay })}
        >
          <span>More</span>
          <Icon name="chevronDown" size={16} />
        </DropButton>
      ) : (
        <DropButton
          label="Export review"
          className={`m-btn sm primary${shows.exportWord ? '' : ' icon'}`}
          entries={() => exportEntries(false)}
        >
          <Icon name="export" />
          {shows.exportWord && <span>Export review</span>}
        </DropButton>
      )}
    </div>
  );
}
