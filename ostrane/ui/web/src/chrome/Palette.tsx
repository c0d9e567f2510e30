// The command palette: every command by name, and a jump to a page number.
import { useEffect, useRef, useState } from 'react';
import { paletteEntries } from './commands';
import { activeDoc, setState, useStore } from '../base/store';

export function Palette() {
  const open = useStore((s) => s.palette);
  return open ? <PaletteBox /> : null;
}

function PaletteBox() {
  const [query, setQuery] = useState('');
  const [at, setAt] = useState(0);
  // The entries change with the text and with the document in front.
  useStore(activeDoc);
  const entries = paletteEntries(query);
  const list = useRef<HTMLUListElement>(null);
  const close = () => setState({ palette: false });
  const run = (i: number) => {
    const entry = entries[i];
    close();
    entry?.run();
  };
  useEffect(() => {
    list.current?.children[at]?.scrollIntoView?.({ block: 'nearest' });
  }, [at]);
  return (
    <div className="modal-backdrop palette-backdrop" onPointerDown={(e) => e.target === e.currentTarget && close()}>
      <div role="dialog" aria-modal="true" aria-label="Command palette" className="modal palette m-in">
        <input
          className="m-input"
          autoFocus
          aria-label="Type a command or a page number"
          placeholder="Type a command, or a page number"
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setAt(0);
          }}
          onKeyDown={(e) => {
            if (e.key === 'ArrowDown') setAt(Math.min(at + 1, entries.length - 1));
            else if (e.key === 'ArrowUp') setAt(Math.max(at - 1, 0));
            else if (e.key === 'Enter') run(at);
            else if (e.key === 'Escape') close();
            else return;
            e.preventDefault();
          }}
        />
        <ul ref={list} className="palette-list scroll-thin list-none mt-2 mx-0 mb-0 p-0 max-h-[50vh] overflow-auto" role="listbox" aria-label="Commands">
          {entries.map((entry, i) => (
            <li
              key={`${entry.id}-${i}`}
              role="option"
              aria-selected={i === at}
              className="group flex gap-2.5 items-center px-2 py-1.5 rounded-md cursor-pointer aria-selected:bg-tint"
              onMouseMove={() => setAt(i)}
              onClick={() => run(i)}
            >
              <span className="group text-[10px] text-muted group-aria-selected:text-text w-16 flex-none">{entry.group.toUpperCase()}</span>
              <span className="title flex-1">{entry.title}</span>
              {entry.keys && <span className="m-kbd">{entry.keys}</span>}
            </li>
          ))}
          {!entries.length && <li className="none text-muted cursor-default px-2 py-1.5">No matching command</li>}
        </ul>
      </div>
    </div>
  );
}
