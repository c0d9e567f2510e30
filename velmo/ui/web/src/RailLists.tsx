// The bookmarks and attached-files tabs of the sheets rail, and the bookmark
// editor shown in the bookmarks tab.
import { useEffect, useState } from 'react';
import * as engine from './engine';
import { errText } from './engine';
import { Icon, type IconName } from './ContextMenu';
import {
  attachmentSize, flattenOutline, indent, moveDown, moveUp, newRow, outdent, rebuildOutline, removeRow,
  type BookmarkRow,
} from './docTools';
import { attachFile, openAttachment, refreshOutline, removeAttachment, saveAttachment, sheetTitle } from './fileTools';
import { edit, undo } from './saving';
import { toast, type DocState } from './store';
import { gotoPage, pageLabel } from './view';

export type RailTab = 'sheets' | 'bookmarks' | 'files';

/** The tabs that apply to the document, sheets first. */
export function railTabs(doc: DocState, editing: boolean): RailTab[] {
  const tabs: RailTab[] = ['sheets'];
  if (doc.outline.length || editing) tabs.push('bookmarks');
  if (doc.attachments.length) tabs.push('files');
  return tabs;
}

const TAB_NAMES: Record<RailTab, string> = { sheets: 'Sheets', bookmarks: 'Bookmarks', files: 'Attached files' };

export function RailTabList({ tabs, shown, onShow }: { tabs: RailTab[]; shown: RailTab; onShow: (t: RailTab) => void }) {
  return (
    <div className="rail-tabs" role="tablist" aria-label="Sheets, bookmarks or attached files">
      {tabs.map((t) => (
        <button
          key={t}
          type="button"
          role="tab"
          id={`rail-tab-${t}`}
          data-tab={t}
          aria-selected={t === shown}
          className={`rail-tab${t === shown ? ' on' : ''}`}
          onClick={() => onShow(t)}
        >
          {TAB_NAMES[t]}
        </button>
      ))}
    </div>
  );
}

// ---------------------------------------------------------------------------
// Bookmarks

export function BookmarksTab({ doc, editing, setEditing }: { doc: DocState; editing: boolean; setEditing: (on: boolean) => void }) {
  if (editing) return <BookmarkEditor doc={doc} onClose={() => setEditing(false)} />;
  return (
    <div className="rail-list scroll-thin" role="tabpanel" aria-labelledby="rail-tab-bookmarks">
      <div className="rail-list-actions">
        <button type="button" className="m-btn sm" aria-label="Edit bookmarks" onClick={() => setEditing(true)}>
          Edit
        </button>
      </div>
      {doc.outline.map((b, i) => {
        const current = b.page !== null && b.page === doc.page;
        return (
          <button
            key={i}
            type="button"
            className={`rail-bookmark${current ? ' current' : ''}`}
            style={{ paddingLeft: 8 + Math.min(b.depth, 5) * 12, fontWeight: current ? 600 : undefined }}
            aria-current={current ? 'true' : undefined}
            disabled={b.page === null}
            onClick={() => b.page !== null && gotoPage(b.page)}
          >
            {b.title || 'Untitled'}
          </button>
        );
      })}
    </div>
  );
}

function BookmarkEditor({ doc, onClose }: { doc: DocState; onClose: () => void }) {
  const [rows, setRows] = useState<BookmarkRow[] | null>(null);
  useEffect(() => {
    let live = true;
    engine.outlineTree(doc.id).then(
      (tree) => live && setRows(flattenOutline(tree)),
      (e) => {
        if (!live) return;
        toast('error', "Couldn't read the bookmarks", errText(e));
        onClose();
      },
    );
    return () => {
      live = false;
    };
  }, [doc.id]);

  if (!rows) return <div className="rail-list muted">Reading…</div>;
  const here = sheetTitle(doc.page);
  const change = (i: number, patch: Partial<BookmarkRow>) =>
    setRows(rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));
  const save = async () => {
    if (!(await edit({ kind: 'setOutline', items: rebuildOutline(rows) as engine.OutlineItem[] }, doc.id))) return;
    await refreshOutline(doc.id);
    toast('success', 'Bookmarks saved', undefined, { label: 'Undo', run: () => void undo() });
    onClose();
  };
  const tool = (label: string, icon: IconName, run: () => void) => (
    <button type="button" className="m-icon-btn sm" aria-label={label} title={label} onClick={run}>
      <Icon name={icon} size={14} />
    </button>
  );
  return (
    <div className="rail-list scroll-thin bookmark-editor" role="tabpanel" aria-labelledby="rail-tab-bookmarks">
      {rows.length === 0 && <p className="muted">No bookmarks yet.</p>}
      {rows.map((r, i) => {
        const target = r.page === null ? '–' : doc.pages[r.page] ? pageLabel(doc.pages[r.page], r.page) : String(r.page + 1);
        return (
          <div key={r.key} className="bookmark-row" style={{ paddingLeft: Math.min(r.depth, 4) * 10 }}>
            <input
              className="m-input sm"
              aria-label="Bookmark title"
              value={r.title}
              onChange={(e) => change(i, { title: e.target.value })}
            />
            <button type="button" className="m-btn sm" title="Point it at the sheet you're on" onClick={() => change(i, { page: doc.page })}>
              {target}
            </button>
            {tool('Move up', 'chevronLeft', () => setRows(moveUp(rows, i)))}
            {tool('Move down', 'chevronRight', () => setRows(moveDown(rows, i)))}
            {tool('Out one level', 'minus', () => setRows(outdent(rows, i)))}
            {tool('In one level', 'plus', () => setRows(indent(rows, i)))}
            {tool('Delete bookmark', 'close', () => setRows(removeRow(rows, i)))}
          </div>
        );
      })}
      <button type="button" className="m-btn sm" onClick={() => setRows([...rows, newRow(here, doc.page)])}>
        {`Add for ${doc.pages[doc.page]?.label || String(doc.page + 1)}`}
      </button>
      <div className="modal-buttons">
        <button type="button" className="m-btn sm" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="m-btn sm primary" onClick={() => void save()}>
          Save
        </button>
      </div>
    </div>
  );
}

// ---------------------------------------------------------------------------
// Attached files

export function FilesTab({ doc }: { doc: DocState }) {
  return (
    <div className="rail-list scroll-thin" role="tabpanel" aria-labelledby="rail-tab-files">
      <div className="rail-list-actions">
        <button type="button" className="m-btn sm" aria-label="Attach a file" onClick={() => void attachFile()}>
          Attach…
        </button>
      </div>
      <ul className="attachment-list">
        {doc.attachments.map((a) => (
          <li key={a.name} className="attachment">
            <span className="attachment-name">{a.name}</span>
            <span className="attachment-size">{attachmentSize(a.size)}</span>
            <span className="attachment-actions">
              {a.use !== 'saveOnly' && (
                <button type="button" className="m-btn sm" aria-label={`Open ${a.name}`} onClick={() => void openAttachment(a.name)}>
                  Open
                </button>
              )}
              <button
                type="button"
                className={`m-btn sm${a.use === 'saveOnly' ? ' primary' : ''}`}
                aria-label={`Save ${a.name}`}
                onClick={() => void saveAttachment(a.name)}
              >
                Save…
              </button>
              <button
                type="button"
                className="m-icon-btn sm"
                aria-label={`Remove ${a.name}`}
                title="Remove it from the PDF (Undo brings it back)"
                onClick={() => void removeAttachment(a.name)}
              >
                <Icon name="close" size={14} />
              </button>
            </span>
            {a.use === 'saveOnly' && (
              <p className="muted attachment-note">
                Velmo only opens PDFs, pictures, text and Office files without macros. Save it to open it yourself.
              </p>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}
