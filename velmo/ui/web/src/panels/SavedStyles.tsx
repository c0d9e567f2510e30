// The tool style section of the review panel (the style new markups of the
// current tool get), the saved-style list and the name form of "Save as style…".
import { useEffect, useRef, useState } from 'react';
import type { Rgb } from '../engine';
import { activeDoc, colorCss, useStore, type SavedStyle } from '../store';
import {
  deleteSavedStyle,
  editSavedStyle,
  kindLabel,
  pickSavedStyle,
  saveNamedStyle,
  setToolDefault,
  setToolStyle,
  suggestedStyleName,
  toolPreset,
  changeToolStyle,
} from './styleActions';
import { StyleEditor } from './StyleEditor';
import { useCommitOnLeave } from './commitOnLeave';
import { defaultStyle, presetOf, resolveStyle, sameStyle, type Preset, type Style } from './styleRules';

const A4 = { w: 595, h: 842 };

export function ToolStyleSection({ tool }: { tool: string }) {
  const page = useStore((s) => {
    const d = activeDoc(s);
    return d?.pages[d.page] ?? A4;
  });
  const settings = useStore((s) => s.settings);
  const styleFocus = useStore((s) => s.styleFocus);
  const [naming, setNaming] = useState(false);
  const [tinted, setTinted] = useState(false);
  const box = useRef<HTMLElement>(null);

  useEffect(() => {
    if (!styleFocus) return;
    box.current?.scrollIntoView?.({ block: 'nearest' });
    setTinted(true);
    const timer = setTimeout(() => setTinted(false), 700);
    return () => clearTimeout(timer);
  }, [styleFocus]);

  const label = kindLabel(tool);
  const kind = label.toLowerCase();
  const current = resolveStyle(tool, page, toolPreset(tool));
  const userDefault = (settings.toolDefaults as Record<string, Preset>)[tool];
  const theDefault = resolveStyle(tool, page, userDefault);
  const builtIn = defaultStyle(tool, page);
  const mine = settings.savedStyles.filter((s) => s.kind === tool);

  return (
    <section ref={box} className={`tool-style${tinted ? ' tinted' : ''}`} aria-label={`${label} style`}>
      <h3>
        {`${label} style`} <span className="muted">for new markups</span>
      </h3>
      <StyleEditor kinds={[tool]} style={current} mixed={new Set()} onChange={(change) => changeToolStyle(tool, change)} />
      <div className="style-buttons">
        <button
          type="button"
          className="m-btn sm"
          disabled={sameStyle(current, theDefault)}
          title={`Start every new ${kind} with this style, also after restarting Velmo`}
          onClick={() => setToolDefault(tool, presetOf(current, page))}
        >
          Set as default
        </button>
        <button type="button" className="m-btn sm" onClick={() => setNaming(true)}>
          Save as style…
        </button>
        {!sameStyle(current, theDefault) && (
          <button type="button" className="m-btn sm" onClick={() => setToolStyle(tool, null)}>
            {`Back to ${userDefault ? 'your default' : 'the Velmo style'}`}
          </button>
        )}
        {userDefault && !sameStyle(theDefault, builtIn) && (
          <button type="button" className="m-btn sm" onClick={() => setToolDefault(tool, null)}>
            Reset default to the Velmo style
          </button>
        )}
      </div>
      {naming && (
        <NameForm
          suggested={suggestedStyleName(current, tool)}
          onCancel={() => setNaming(false)}
          onSave={(name) => {
            setNaming(false);
            const entry = saveNamedStyle(name, tool, presetOf(current, page));
            setToolStyle(tool, entry.style as Preset);
          }}
        />
      )}
      <h3>{`Saved ${kind} styles`}</h3>
      {mine.length ? (
        <SavedStyleList
          entries={mine}
          current={current}
          page={page}
          titleFor={(s) => `Draw with "${s.name}"`}
          onChoose={(s) => pickSavedStyle(s.id)}
        />
      ) : (
        <p className="muted">Set up a look once (say, blue dashed clouds for services), save it, and pick it from the tool bar.</p>
      )}
    </section>
  );
}

export function NameForm({ suggested, onSave, onCancel }: { suggested: string; onSave: (name: string) => void; onCancel: () => void }) {
  const [name, setName] = useState(suggested);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.select(), []);
  return (
    <form
      className="name-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (name.trim()) onSave(name);
      }}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.stopPropagation();
          onCancel();
        }
      }}
    >
      <input ref={field} className="m-input sm" aria-label="Style name" autoFocus value={name} onChange={(e) => setName(e.target.value)} />
      <button type="submit" className="m-btn sm primary" disabled={!name.trim()}>
        Save style
      </button>
      <button type="button" className="m-btn sm" onClick={onCancel}>
        Cancel
      </button>
    </form>
  );
}

/** Saved styles with their colour, name and kind; the one that looks like the current style is marked. */
export function SavedStyleList(props: {
  entries: SavedStyle[];
  current: Style | null;
  page: { w: number; h: number };
  titleFor: (s: SavedStyle) => string;
  onChoose: (s: SavedStyle) => void;
}) {
  const { entries, current, page, titleFor, onChoose } = props;
  const [menu, setMenu] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  return (
    <ul className="saved-styles">
      {entries.map((s) => {
        const kind = typeof s.kind === 'string' ? s.kind : 'cloud';
        const look = resolveStyle(kind, page, s.style as Preset);
        const marked = current !== null && sameStyle(look, current);
        return (
          <li key={s.id} className={marked ? 'marked' : undefined}>
            {renaming === s.id ? (
              <RenameField
                name={s.name}
                onDone={(name) => {
                  setRenaming(null);
                  if (name !== null && name.trim()) editSavedStyle(s.id, { name: name.trim() });
                }}
              />
            ) : (
              <button type="button" className="saved-style" title={titleFor(s)} onClick={() => onChoose(s)}>
                <Preview color={look.color} fill={look.fill} />
                <span>{s.name}</span>
                <span className="muted">{kindLabel(kind)}</span>
              </button>
            )}
            <button type="button" className="m-btn sm icon" aria-label={`More for ${s.name}`} onClick={() => setMenu(menu === s.id ? null : s.id)}>
              ⋯
            </button>
            {menu === s.id && (
              <div className="saved-menu" role="menu">
                <button type="button" role="menuitem" onClick={() => (setMenu(null), setRenaming(s.id))}>
                  Rename
                </button>
                {current && (
                  <button type="button" role="menuitem" onClick={() => (setMenu(null), editSavedStyle(s.id, { style: presetOf(current, page) }))}>
                    Replace with the style above
                  </button>
                )}
                <button type="button" role="menuitem" className="danger" onClick={() => (setMenu(null), deleteSavedStyle(s.id))}>
                  Delete
                </button>
              </div>
            )}
          </li>
        );
      })}
    </ul>
  );
}

function RenameField({ name, onDone }: { name: string; onDone: (name: string | null) => void }) {
  const [text, setText] = useState(name);
  const done = useRef(false);
  const finish = (value: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(value);
  };
  const typed = useRef(text);
  typed.current = text;
  const leave = useCommitOnLeave<HTMLInputElement>(() => finish(typed.current));
  return (
    <input
      {...leave}
      className="m-input sm"
      aria-label="Style name"
      autoFocus
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') finish(text);
        else if (e.key === 'Escape') {
          e.stopPropagation();
          finish(null);
        }
      }}
    />
  );
}

export function Preview({ color, fill }: { color: Rgb; fill: Rgb | null }) {
  return (
    <svg width="26" height="16" aria-hidden className="style-preview">
      <rect x="2" y="2" width="22" height="12" rx="2" fill={fill ? colorCss(fill) : 'none'} fillOpacity={0.4} stroke={colorCss(color)} strokeWidth="2" />
    </svg>
  );
}
