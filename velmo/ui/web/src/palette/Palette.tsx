// The command palette (Ctrl+K): a field that finds commands by their titles and
// sheets by their names; Enter runs the highlighted entry.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Icon } from '../ContextMenu';
import { activeDoc, setState, useStore } from '../store';
import { jumpCommand, offeredCommands, type PaletteCommand } from './commands';
import { paletteResults } from './rank';

export function PaletteHost() {
  const open = useStore((s) => s.palette);
  return open ? <Palette /> : null;
}

const close = () => setState({ palette: false });

/** Closes the palette first, then runs the entry. */
function runEntry(entry: PaletteCommand): void {
  close();
  entry.run();
}

function Palette() {
  const [query, setQuery] = useState('');
  const [at, setAt] = useState(0);
  const state = useStore((s) => s);
  const doc = activeDoc(state);
  const offered = useMemo(() => offeredCommands(state), [state]);
  const entries = useMemo(() => {
    const r = paletteResults(query, offered, doc ? doc.pages : null);
    return [...r.jumps.map((j) => jumpCommand(j.index, j.name)), ...r.commands.map((c) => c.command)];
  }, [query, offered, doc]);
  const list = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => field.current?.focus(), []);
  useEffect(() => {
    list.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.scrollIntoView({ block: 'nearest' });
  }, [at, entries]);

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

  return (
    <div className="palette-backdrop" onPointerDown={(e) => e.target === e.currentTarget && close()}>
      <div className="palette m-in" role="dialog" aria-modal="true" aria-label="Command palette" onKeyDown={onKeyDown}>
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
            onChange={(e) => {
              setQuery(e.target.value);
              setAt(0);
            }}
          />
        </div>
        <div ref={list} id="palette-results" className="palette-list scroll-thin" role="listbox" aria-label="Commands" data-query={query}>
          {entries.length === 0 ? (
            <div className="palette-empty">No matching command</div>
          ) : (
            entries.map((c, i) => (
              <div
                key={c.id}
                id={`palette-${c.id}`}
                role="option"
                aria-selected={i === at}
                className="palette-row"
                onPointerMove={() => i !== at && setAt(i)}
                onClick={() => runEntry(c)}
              >
                <span className="palette-group">{c.group}</span>
                <span className="palette-title">{c.title}</span>
                {c.keys && <span className="m-kbd">{c.keys}</span>}
              </div>
            ))
          )}
        </div>
      </div>
    </div>
  );
}
