// The comments panel beside the page in the Annotate mode: every comment of
// the document in page order, filtered by text and status, with replies,
// resolving and deleting. Clicking one selects it on its page.
import { memo, useEffect, useRef, useState } from 'react';
import { dateTimeText } from '@velmo/panels/listRows';
import { edit } from '../base/actions';
import { pageAnnots } from './annotCache';
import { commentMatches, deleteEdit, gatherComments, modifiedText, replyEdit, statusEdit, type Comment, type StatusFilter } from './comments';
import { Icon, type IconName } from '../base/Icon';
import { profileName } from '../forms/profile';
import { activeDoc, jumpTo, useStore, type Doc } from '../base/store';
import { setTool } from '../base/toolState';

const ICONS: Record<string, IconName> = {
  Highlight: 'highlighter',
  Underline: 'underline',
  Strikethrough: 'strike',
  Squiggly: 'underline',
  Note: 'note',
  'Text box': 'type',
  Text: 'type',
  Callout: 'callout',
  Drawing: 'pencil',
  Rectangle: 'square',
  Ellipse: 'circle',
  Line: 'line',
  Stamp: 'stamp',
};

const STATUSES: [StatusFilter, string][] = [
  ['all', 'All'],
  ['open', 'Open'],
  ['resolved', 'Resolved'],
];

/** The document's comments, gathered again whenever a page changes; null until the first list arrives. */
function useComments(doc: Doc): Comment[] | null {
  const [comments, setComments] = useState<Comment[] | null>(null);
  const pagesKey = doc.pages.map((p) => `${p.uid}:${p.rev}`).join(',');
  useEffect(() => {
    let live = true;
    void gatherComments(doc.pages, (page) => pageAnnots(doc.id, page), (list) => setComments(list), () => live);
    return () => {
      live = false;
    };
  }, [doc.id, pagesKey]);
  return comments;
}

const byline = (...parts: string[]) => parts.filter(Boolean).join(' · ');

function tint(c: Comment): { color: string; background: string } {
  const rgb = Array.isArray(c.info.color) ? (c.info.color as number[]).slice(0, 3).join(',') : '90,96,110';
  return { color: `rgb(${rgb})`, background: `rgba(${rgb},0.18)` };
}

function ReplyBox({ comment, done }: { comment: Comment; done: () => void }) {
  const [text, setText] = useState('');
  const send = async () => {
    if (!text.trim()) return;
    const author = await profileName();
    if (await edit(replyEdit(comment, author, text.trim()))) done();
  };
  return (
    <div className="comment-reply-box flex gap-1 items-start" onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
      <textarea
        autoFocus
        className="m-input flex-1 resize-y"
        aria-label="Reply"
        placeholder="Reply"
        rows={2}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape') done();
        }}
      />
      <button type="button" className="m-btn primary" onClick={() => void send()}>
        Send
      </button>
    </div>
  );
}

function CommentRow({ doc, comment }: { doc: Doc; comment: Comment }) {
  const [replying, setReplying] = useState(false);
  const { info, label, resolved } = comment;
  const open = () => {
    setTool({ tool: 'select', selected: { uid: comment.uid, id: info.id, info } });
    jumpTo(doc.id, comment.page, info.rect[1]);
  };
  const stop = (run: () => void) => (e: React.MouseEvent) => {
    e.stopPropagation();
    run();
  };
  return (
    <li
      className={`comment-item${resolved ? ' resolved' : ''} flex flex-col gap-1 p-2 border border-line rounded-lg cursor-pointer hover:border-blue focus-visible:border-blue focus-visible:[outline:none]`}
      data-comment={info.id}
      tabIndex={0}
      aria-label={`${label} on page ${comment.page + 1}`}
      onClick={open}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || (e.key !== 'Enter' && e.key !== ' ')) return;
        e.preventDefault();
        open();
      }}
    >
      <div className="comment-head flex items-center gap-1.5">
        <span className="comment-icon inline-flex w-[22px] h-[22px] rounded-md items-center justify-center" style={tint(comment)}>
          <Icon name={ICONS[label] ?? 'comments'} size={14} />
        </span>
        <span className={`comment-kind font-semibold${resolved ? ' line-through' : ''}`}>{label}</span> <span className="muted">· p. {comment.page + 1}</span>
        {resolved && <> <span className="comment-badge text-[11px] px-1.5 py-px rounded-lg bg-tint text-success">Resolved</span></>}
        <button type="button" className="m-btn ghost comment-delete ml-auto" aria-label="Delete comment" title="Delete comment" onClick={stop(() => void edit(deleteEdit(comment)))}>
          <Icon name="trash" size={14} />
        </button>
      </div>
      {typeof info.contents === 'string' && info.contents && <div className="comment-contents line-clamp-3 whitespace-pre-wrap">{info.contents}</div>}
      <div className="comment-by muted text-[12px]">{byline(String(info.author ?? ''), modifiedText(String(info.modified ?? '')))}</div>
      {comment.replies.map((r, i) => (
        <div key={i} className="comment-reply border-l-2 border-line pl-2 text-[13px]">
          <div>{r.text}</div>
          <div className="muted">{byline(r.author, r.date ? dateTimeText(r.date) : '')}</div>
        </div>
      ))}
      {replying ? (
        <ReplyBox comment={comment} done={() => setReplying(false)} />
      ) : (
        <div className="comment-actions flex gap-1 items-start">
          <button type="button" className="m-btn" onClick={stop(() => setReplying(true))}>
            Reply
          </button>
          <button type="button" className="m-btn" onClick={stop(() => void edit(statusEdit(comment)))}>
            {resolved ? 'Reopen' : 'Resolve'}
          </button>
        </div>
      )}
    </li>
  );
}

/** Two gatherings of one comment draw the same row: a move elsewhere on the page redraws only the moved one. */
const sameRow = (a: { doc: Doc; comment: Comment }, b: { doc: Doc; comment: Comment }) => {
  const [x, y] = [a.comment, b.comment];
  return (
    a.doc.id === b.doc.id &&
    x.uid === y.uid &&
    x.page === y.page &&
    x.label === y.label &&
    x.resolved === y.resolved &&
    x.info.id === y.info.id &&
    x.info.contents === y.info.contents &&
    x.info.author === y.info.author &&
    x.info.modified === y.info.modified &&
    String(x.info.rect) === String(y.info.rect) &&
    String(x.info.color) === String(y.info.color) &&
    x.info.replies === y.info.replies
  );
};
const CommentItem = memo(CommentRow, sameRow);

/** Rows drawn at first, and added each time the list is scrolled to its end: a sheet can hold thousands. */
export const ROWS_AT_ONCE = 100;

/** How many of the list's rows are drawn; more once the end of the drawn ones comes into view. */
function useRowsDrawn(total: number, reset: string): [number, React.RefObject<HTMLLIElement | null>] {
  const [drawn, setDrawn] = useState(ROWS_AT_ONCE);
  const end = useRef<HTMLLIElement>(null);
  useEffect(() => setDrawn(ROWS_AT_ONCE), [reset]);
  useEffect(() => {
    const mark = end.current;
    if (!mark || drawn >= total) return;
    if (typeof IntersectionObserver === 'undefined') return setDrawn(total);
    const seen = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) setDrawn((n) => n + ROWS_AT_ONCE);
    });
    seen.observe(mark);
    return () => seen.disconnect();
  }, [drawn, total]);
  return [drawn, end];
}

function Panel({ doc }: { doc: Doc }) {
  const comments = useComments(doc);
  const [filter, setFilter] = useState('');
  const [status, setStatus] = useState<StatusFilter>('all');
  const shown = comments?.filter((c) => commentMatches(c, filter, status)) ?? [];
  const [drawn, end] = useRowsDrawn(shown.length, `${filter}\n${status}`);
  return (
    <aside className="comments-panel w-[300px] flex-none flex flex-col gap-2 p-2.5 border-l border-line bg-surface overflow-y-auto" aria-label="Comments">
      <div className="comments-heading text-[11px] font-bold tracking-[0.06em] text-muted flex gap-1.5">
        COMMENTS <span className="comments-count text-text">{comments === null ? '…' : comments.length}</span>
      </div>
      <input className="m-input" aria-label="Filter comments" placeholder="Filter comments" value={filter} onChange={(e) => setFilter(e.target.value)} />
      <div className="comments-status flex gap-1" role="radiogroup" aria-label="Status">
        {STATUSES.map(([id, text]) => (
          <button key={id} type="button" role="radio" aria-checked={status === id} className={`${status === id ? 'm-btn on' : 'm-btn'} aria-checked:bg-tint aria-checked:text-blue-text`} onClick={() => setStatus(id)}>
            {text}
          </button>
        ))}
      </div>
      {comments !== null && shown.length === 0 && (
        <p className="muted comments-empty my-2">{comments.length > 0 ? 'No comments match.' : 'No comments yet. Pick a tool above and mark up the page.'}</p>
      )}
      <ul className="comments-list list-none m-0 p-0 flex flex-col gap-1.5">
        {shown.slice(0, drawn).map((c) => (
          <CommentItem key={`${c.uid}:${c.info.id}`} doc={doc} comment={c} />
        ))}
        {drawn < shown.length && <li ref={end} className="comments-more h-px" aria-hidden="true" />}
      </ul>
    </aside>
  );
}

export function CommentsPanel() {
  const doc = useStore(activeDoc);
  const shown = useStore((s) => s.mode === 'annotate' && s.comments);
  return doc && shown ? <Panel key={doc.id} doc={doc} /> : null;
}
