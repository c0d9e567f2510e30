// The command palette (Ctrl+K): a field that finds commands by their titles and
// sheets by their names; Enter runs the highlighted entry.
//
// Typing must answer within a frame on sets of hundreds of sheets, so the
// palette listens only to what changes its list (the commands offered and the
// active set's pages, not pictures arriving or render progress) and draws only
// the rows the list can show.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useShallow } from 'zustand/react/shallow';
import { Icon } from '../ContextMenu';
import { activeDoc, setState, useStore, type AppState } from '../store';
import { jumpCommand, offeredCommands, type PaletteCommand } from './commands';
import { paletteResults } from './rank';
import { afterFrame, whenIdle } from '../frames';
import { rowWindow, scrollToShow } from './rowWindow';
import './palette.css';

// One row's height and the list's padding and greatest height, as palette.css
// and menus.css draw them.
const ROW_HEIGHT = 34;
const LIST_PADDING = 4;
const LIST_MAX_HEIGHT = 380;

export function PaletteHost() {
  const open = useStore((s) => s.palette);
  const rehearsing = useRehearsal();
  if (open) return <Palette />;
  return rehearsing ? (
    <div className="palette-rehearsal" aria-hidden inert>
      <Palette rehearsal />
    </div>
  ) : null;
}

/**
 * True from the page's first idle moment until a frame has been drawn: the
 * palette is then drawn once, hidden, so that the first real opening finds its code compiled and
 * its styles and fonts at hand. The first opening of a session otherwise
 * took twice as long as any later one.
 */
function useRehearsal(): boolean {
  const [phase, setPhase] = useState<'waiting' | 'drawn' | 'done'>('waiting');
  useEffect(() => {
    if (phase === 'done') return;
    if (phase === 'waiting') return whenIdle(() => setPhase('drawn'));
    return afterFrame(() => setPhase('done'));
  }, [phase]);
  return phase === 'drawn';
}

const close = () => setState({ palette: false });

/** Closes the palette first, then runs the entry. */
function runEntry(entry: PaletteCommand): void {
  close();
  entry.run();
}

const offeredSelector = (s: AppState) => offeredCommands(s);
const pagesSelector = (s: AppState) => activeDoc(s)?.pages ?? null;

/** The palette; a rehearsal draws it without taking the focus. */
function Palette({ rehearsal = false }: { rehearsal?: boolean }) {
  const [query, setQuery] = useState('');
  const [at, setAt] = useState(0);
  // The list's scroll offset, kept here so the rows to draw are known without
  // asking the browser; `scrolled` holds the same for the effect below.
  const [scrollTop, setScrollTopState] = useState(0);
  const scrolled = useRef(0);
  const setScrollTop = useCallback((top: number) => {
    scrolled.current = top;
    setScrollTopState(top);
  }, []);
  // The commands are fixed objects, so the offered list compares equal, item
  // by item, until a command comes or goes.
  const offered = useStore(useShallow(offeredSelector));
  const pages = useStore(pagesSelector);
  const entries = useMemo(() => {
    const r = paletteResults(query, offered, pages);
    return [...r.jumps.map((j) => jumpCommand(j.index, j.name)), ...r.commands.map((c) => c.command)];
  }, [query, offered, pages]);
  const list = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);

  // The palette sits in a fixed layer, so focusing its field has nothing to scroll.
  useEffect(() => {
    if (!rehearsal) field.current?.focus({ preventScroll: true });
  }, [rehearsal]);

  // The highlighted row is scrolled into view by setting the offset the row
  // needs, worked out from the fixed row height, so no key press asks the
  // browser for a layout.
  const viewHeight = Math.min(LIST_MAX_HEIGHT, 2 * LIST_PADDING + entries.length * ROW_HEIGHT);
  useLayoutEffect(() => {
    const el = list.current;
    if (!el) return;
    const wanted = scrollToShow(at, ROW_HEIGHT, LIST_PADDING, scrolled.current, viewHeight);
    if (wanted !== scrolled.current) {
      el.scrollTop = wanted;
      setScrollTop(wanted);
    }
    // Only a move of the highlight or a new list scrolls; the user's own scrolling does not.
  }, [at, entries, viewHeight, setScrollTop]);

  // Drawn before the scrolled frame, so rows coming into view never show a gap.
  const onScroll = useCallback(() => {
    const el = list.current;
    if (el) flushSync(() => setScrollTop(el.scrollTop));
  }, [setScrollTop]);

  const onKeyDown = (e: React.KeyboardEvent) => {
    switch (e.key) {
      case 'ArrowDown':
        e.preventDefault();
        setAt((i) => Math.min(entries.length - 1, i + 1));
        return;
      case 'ArrowUp':
        e.preventDefault();
        setAt((i) => Math.max(0, i - 1));
        return;
      case 'Enter':
        e.preventDefault();
        if (entries[at]) runEntry(entries[at]);
        return;
      case 'Escape':
        e.preventDefault();
        close();
        return;
      case 'Tab':
        // The field is the palette's one stop.
        e.preventDefault();
        field.current?.focus();
    }
  };

  const onQuery = (e: React.ChangeEvent<HTMLInputElement>) => {
    setQuery(e.target.value);
    setAt(0);
    // A new list is shown from its top.
    if (list.current && scrolled.current !== 0) list.current.scrollTop = 0;
    setScrollTop(0);
  };

  const { first, end } = rowWindow(entries.length, ROW_HEIGHT, LIST_PADDING, scrollTop, viewHeight, at);
  const rows: React.ReactNode[] = [];
  for (let i = first; i < end; i++)
    rows.push(<PaletteRow key={entries[i].id} entry={entries[i]} index={i} count={entries.length} selected={i === at} highlight={setAt} />);

  return (
    <div className="palette-backdrop" onPointerDown={(e) => e.target === e.currentTarget && close()}>
      {/* No fade-in: keys typed at once would each wait on a frame that blends the
          whole box again (opacity needs its own surface, redrawn every frame). */}
      {/* The hidden rehearsal is no dialog: whatever asks whether one is open
          (the sheet's Space, an open text edit's keys) must not see it. */}
      <div className="palette" role={rehearsal ? undefined : 'dialog'} aria-modal={rehearsal ? undefined : true} aria-label="Command palette" onKeyDown={onKeyDown}>
        <div className="palette-field">
          <Icon name="command" size={18} />
          <input
            ref={field}
            value={query}
            placeholder="Type a command, or a sheet like A-101"
            aria-label="Type a command or a sheet"
            role="combobox"
            aria-expanded="true"
            aria-controls="palette-results"
            aria-activedescendant={entries[at] ? `palette-${entries[at].id}` : undefined}
            onChange={onQuery}
          />
        </div>
        <div
          ref={list}
          id="palette-results"
          className="palette-list scroll-thin"
          role="listbox"
          aria-label="Commands"
          data-query={query}
          onScroll={onScroll}
        >
          {entries.length === 0 ? (
            <div className="palette-empty">No matching command</div>
          ) : (
            <>
              <div className="palette-spacer" role="presentation" style={{ height: first * ROW_HEIGHT }} />
              {rows}
              <div className="palette-spacer" role="presentation" style={{ height: (entries.length - end) * ROW_HEIGHT }} />
            </>
          )}
        </div>
      </div>
    </div>
  );
}

interface RowProps {
  entry: PaletteCommand;
  index: number;
  count: number;
  selected: boolean;
  highlight: (index: number) => void;
}

/** One entry of the list; drawn again only when it moves or its highlight changes. */
const PaletteRow = memo(function PaletteRow({ entry, index, count, selected, highlight }: RowProps) {
  return (
    <div
      id={`palette-${entry.id}`}
      role="option"
      aria-selected={selected}
      aria-posinset={index + 1}
      aria-setsize={count}
      className="palette-row"
      onPointerMove={() => !selected && highlight(index)}
      onClick={() => runEntry(entry)}
    >
      <span className="palette-group">{entry.group}</span>
      <span className="palette-title">{entry.title}</span>
      {entry.keys && <span className="m-kbd">{entry.keys}</span>}
    </div>
  );
});
