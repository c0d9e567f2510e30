// The rail's bookmarks: the document's tree to move around in, and the editor
// that renames, moves, nests and deletes them in one undoable change.
import { useState } from 'react';
import { flattenOutline, indent, moveDown, moveUp, newRow, outdent, rebuildOutline, removeRow, type BookmarkRow } from '@velmo/docTools';
import type { OutlineNode } from '@velmo/engine';
import { errText, invoke, isDesktop } from '../base/bridge';
import { edit, undoAction } from '../base/actions';
import { historyKey } from './railActions';
import { jumpTo, setState, showToast, useStore, type Doc } from '../base/store';
import { useReply } from './useReply';
import { RAIL_PANEL } from './railPanel';

const TREE = 'rail-tree list-none m-0 p-0';
// The toggle of a bookmark with children, or the room it takes beside one without.
const EXPAND = 'expand w-[18px] p-0 border-0 bg-transparent text-muted cursor-pointer';

interface Bookmark {
  title: string;
  page: number | null;
  children: Bookmark[];
}

export function BookmarksPanel({ doc }: { doc: Doc }) {
  const editing = useStore((s) => s.bookmarkEdit);
  return editing ? <BookmarksEditor doc={doc} /> : <BookmarksTree doc={doc} />;
}

function BookmarksTree({ doc }: { doc: Doc }) {
  const tree = useReply(() => (isDesktop ? invoke<Bookmark[]>('outline', { doc: doc.id }) : Promise.resolve([])), () => [], historyKey(doc)) ?? [];
  return (
    <div className={RAIL_PANEL}>
      {tree.length ? (
        <ul className={TREE} role="tree" aria-label="Bookmarks">
          {tree.map((b, i) => (
            <TreeNode key={i} doc={doc} node={b} depth={0} />
          ))}
        </ul>
      ) : (
        <p className="muted">No bookmarks yet. Add one for the page you're reading.</p>
      )}
      <button type="button" className="m-btn" onClick={() => setState({ bookmarkEdit: true })}>
        {tree.length ? 'Edit bookmarks' : 'Add bookmarks'}
      </button>
    </div>
  );
}

function TreeNode({ doc, node, depth }: { doc: Doc; node: Bookmark; depth: number }) {
  const [open, setOpen] = useState(depth === 0);
  const page = node.page === null ? null : Math.min(node.page, doc.pages.length - 1);
  return (
    <li role="treeitem" aria-expanded={node.children.length ? open : undefined}>
      <div className="rail-tree-row flex items-center gap-0.5" style={{ paddingLeft: depth * 10 }}>
        {node.children.length ? (
          <button type="button" className={EXPAND} aria-label={open ? 'Collapse' : 'Expand'} onClick={() => setOpen(!open)}>
            {open ? '▾' : '▸'}
          </button>
        ) : (
          <span className={EXPAND} />
        )}
        <button type="button" className="title flex-1 py-[3px] px-0.5 border-0 bg-transparent text-left text-text cursor-pointer truncate disabled:text-muted disabled:cursor-default" disabled={page === null} onClick={() => page !== null && jumpTo(doc.id, page)}>
          {node.title || 'Untitled'}
        </button>
      </div>
      {open && node.children.length > 0 && (
        <ul className={TREE} role="group">
          {node.children.map((c, i) => (
            <TreeNode key={i} doc={doc} node={c} depth={depth + 1} />
          ))}
        </ul>
      )}
    </li>
  );
}

function BookmarksEditor({ doc }: { doc: Doc }) {
  const close = () => setState({ bookmarkEdit: false });
  const read = useReply(
    () => invoke<OutlineNode[]>('outline_tree', { doc: doc.id }).then((tree) => flattenOutline(tree)),
    (e) => {
      showToast('error', "Couldn't read the bookmarks", errText(e));
      close();
      return null;
    },
    String(doc.id),
  );
  const [edited, setRows] = useState<BookmarkRow[] | null>(null);
  const rows = edited ?? read;
  if (!rows) return <div className={`${RAIL_PANEL} muted`}>Reading…</div>;
  const change = (i: number, patch: Partial<BookmarkRow>) => setRows(rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));
  const save = async () => {
    const items = rebuildOutline(rows.map((r) => ({ ...r, title: r.title.trim() })));
    if (await edit({ kind: 'setOutline', items }, doc)) {
      showToast('success', 'Bookmarks saved', undefined, undoAction());
      close();
    }
  };
  const op = (label: string, run: (rows: BookmarkRow[], i: number) => BookmarkRow[], i: number, text: string) => (
    <button type="button" className="m-btn" aria-label={label} title={label} onClick={() => setRows(run(rows, i))}>
      {text}
    </button>
  );
  return (
    <div className={RAIL_PANEL} aria-label="Bookmarks editor">
      {!rows.length && <p className="muted">No bookmarks yet.</p>}
      {rows.map((r, i) => (
        <div key={r.key} className="bm-row flex flex-wrap items-center gap-0.5 py-1 border-b border-line [&_input]:w-full [&_.m-btn]:h-6 [&_.m-btn]:px-1 [&_.m-btn]:text-[11px]" style={{ paddingLeft: r.depth * 10 }} data-bookmark-row>
          <input className="m-input" aria-label="Bookmark title" value={r.title} onChange={(e) => change(i, { title: e.target.value })} />
          <button type="button" className="m-btn" title="Point it at the page you're on" onClick={() => change(i, { page: doc.page })}>
            {`p. ${r.page === null ? '–' : r.page + 1}`}
          </button>
          {op('Move up', moveUp, i, '↑')}
          {op('Move down', moveDown, i, '↓')}
          {op('Out one level', outdent, i, '←')}
          {op('In one level', indent, i, '→')}
          {op('Delete bookmark', removeRow, i, '×')}
        </div>
      ))}
      <button type="button" className="m-btn" onClick={() => setRows([...rows, newRow(`Page ${doc.page + 1}`, doc.page)])}>
        {`Add for page ${doc.page + 1}`}
      </button>
      <div className="bm-buttons">
        <button type="button" className="m-btn" onClick={close}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" onClick={() => void save()}>
          Save
        </button>
      </div>
    </div>
  );
}
