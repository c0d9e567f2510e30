// The stamp tool's options: the current review stamp, its menu of built-in
// and own stamps, and the maker for the user's own ones.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import * as engine from '../engine';
import type { Rgb } from '../engine';
import { colorCss, colorHex, getState, setState, useStore, type CustomStamp } from '../store';
import { setTool } from '../markup/editing';
import { BUILT_IN_STAMPS, CUSTOM_COLORS, MAX_STAMP_TEXT, savedStamps, stampNameTaken, stampTextOf } from './stampRules';

const MENU_W = 320;

function BoxedWord({ text, color }: { text: string; color: Rgb }) {
  return (
    <span className="stamp-word" style={{ color: colorCss(color), borderColor: colorCss(color) }}>
      {text}
    </span>
  );
}

const same = (a: Rgb, b: Rgb) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

function storeCustom(list: CustomStamp[]): void {
  setState({ customStamps: list });
  engine.setSettings({ customStamps: list }).catch(() => {});
}

/** Removes one of the user's stamps; the current stamp falls back to APPROVED when it was that one. */
export function removeCustomStamp(text: string): void {
  const s = getState();
  storeCustom(s.customStamps.filter((c) => c.text !== text));
  if (s.stamp.text === text && !BUILT_IN_STAMPS.some((b) => b.text === text)) {
    setState({ stamp: { ...s.stamp, text: 'APPROVED', color: [14, 159, 110] } });
  }
}

/** Saves the maker's stamp in place of the edited one, or as a new one, and makes it current. */
export function saveCustomStamp(stamp: CustomStamp, editing: string | null): void {
  const s = getState();
  storeCustom(savedStamps(s.customStamps, stamp, editing));
  setState({ stamp: { ...s.stamp, text: stamp.text, color: stamp.color }, stampMenu: true });
}

/** "Make your own stamp…": the stamp tool with its maker open. */
export function openStampMaker(): void {
  setTool('stamp');
  setState({ stampMenu: 'make' });
}

export function StampOptions() {
  const stamp = useStore((s) => s.stamp);
  const open = useStore((s) => s.stampMenu);
  const button = useRef<HTMLButtonElement>(null);
  // The menu goes when the tool bar does.
  useEffect(() => () => setState({ stampMenu: false }), []);
  return (
    <>
      <button
        ref={button}
        type="button"
        className="m-btn sm stamp-current"
        aria-label={`Stamp: ${stamp.text}. Choose a stamp or make your own`}
        title="Choose a stamp or make your own"
        aria-expanded={open !== false}
        onClick={() => setState({ stampMenu: open === false ? true : false })}
      >
        <BoxedWord text={stamp.text} color={stamp.color} />
      </button>
      <label className="check-row">
        <input type="checkbox" checked={stamp.signed} onChange={(e) => setState({ stamp: { ...stamp, signed: e.target.checked } })} />
        Name and date
      </label>
      <span className="tool-hint">Click the sheet to stamp it.</span>
      {open !== false && <StampMenu anchor={button.current} />}
    </>
  );
}

function StampMenu({ anchor }: { anchor: HTMLElement | null }) {
  const open = useStore((s) => s.stampMenu);
  const custom = useStore((s) => s.customStamps);
  const stamp = useStore((s) => s.stamp);
  const [editing, setEditing] = useState<string | null>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: 8, top: 8 });

  useLayoutEffect(() => {
    const r = anchor?.getBoundingClientRect();
    if (!r) return;
    const left = Math.max(8, Math.min(r.left, window.innerWidth - MENU_W - 8));
    const h = menu.current?.offsetHeight ?? 0;
    const top = Math.max(8, Math.min(r.bottom + 4, window.innerHeight - h - 8));
    setPos({ left, top });
  }, [anchor, open]);

  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node;
      if (!menu.current?.contains(t) && !anchor?.contains(t)) setState({ stampMenu: false });
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      setState({ stampMenu: getState().stampMenu === 'make' ? true : false });
    };
    window.addEventListener('pointerdown', onDown, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('pointerdown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [anchor]);

  const choose = (s: { text: string; color: Rgb }) =>
    setState({ stamp: { ...getState().stamp, text: s.text, color: s.color }, stampMenu: false });
  const isCurrent = (s: { text: string; color: Rgb }) => s.text === stamp.text && same(s.color, stamp.color);

  return (
    <div ref={menu} className="stamp-menu m-in" role="menu" aria-label="Stamps" style={{ position: 'fixed', width: MENU_W, ...pos }}>
      {open === 'make' ? (
        <StampMaker editing={editing} onDone={() => setState({ stampMenu: true })} />
      ) : (
        <>
          <div className="section-label">STAMPS</div>
          <div className="stamp-grid">
            {BUILT_IN_STAMPS.map((s) => (
              <button key={s.text} type="button" role="menuitemradio" aria-checked={isCurrent(s)} aria-label={s.text} className="stamp-choice" onClick={() => choose(s)}>
                <BoxedWord text={s.text} color={s.color} />
              </button>
            ))}
          </div>
          {custom.length > 0 && (
            <>
              <div className="section-label">YOUR STAMPS</div>
              {custom.map((s) => (
                <div key={s.text} className="stamp-own">
                  <button type="button" role="menuitemradio" aria-checked={isCurrent(s)} aria-label={s.text} className="stamp-choice" onClick={() => choose(s)}>
                    <BoxedWord text={s.text} color={s.color} />
                  </button>
                  <button
                    type="button"
                    className="m-btn sm icon"
                    aria-label={`Edit the ${s.text} stamp`}
                    title="Edit this stamp"
                    onClick={() => {
                      setEditing(s.text);
                      setState({ stampMenu: 'make' });
                    }}
                  >
                    ✎
                  </button>
                  <button
                    type="button"
                    className="m-btn sm icon"
                    aria-label={`Remove the ${s.text} stamp`}
                    title="Remove this stamp from your list (stamps already placed stay)"
                    onClick={() => removeCustomStamp(s.text)}
                  >
                    🗑
                  </button>
                </div>
              ))}
            </>
          )}
          <button
            type="button"
            role="menuitem"
            className="m-btn sm"
            onClick={() => {
              setEditing(null);
              setState({ stampMenu: 'make' });
            }}
          >
            Make your own stamp…
          </button>
        </>
      )}
    </div>
  );
}

function StampMaker({ editing, onDone }: { editing: string | null; onDone: () => void }) {
  const custom = useStore((s) => s.customStamps);
  const old = editing === null ? null : custom.find((s) => s.text === editing) ?? null;
  const [typed, setTyped] = useState(old?.text ?? '');
  const [color, setColor] = useState<Rgb>(old?.color ?? CUSTOM_COLORS[0]);
  const text = stampTextOf(typed);
  const taken = stampNameTaken(text, custom, editing);
  return (
    <form
      className="stamp-maker"
      onSubmit={(e) => {
        e.preventDefault();
        if (!text || taken) return;
        saveCustomStamp({ text, color }, editing);
        onDone();
      }}
    >
      <h3 className="menu-title">{editing === null ? 'Make your own stamp' : 'Edit your stamp'}</h3>
      <label>
        Stamp text
        <input className="m-input" autoFocus maxLength={MAX_STAMP_TEXT} placeholder="e.g. PAID, FOR REVIEW" value={typed} onChange={(e) => setTyped(e.target.value)} />
      </label>
      <div role="radiogroup" aria-label="Stamp colour" className="stamp-colours">
        {CUSTOM_COLORS.map((c) => (
          <button
            key={colorHex(c)}
            type="button"
            role="radio"
            aria-checked={same(c, color)}
            aria-label={`Colour ${colorHex(c)}`}
            className="swatch"
            style={{ background: colorCss(c) }}
            onClick={() => setColor(c)}
          />
        ))}
      </div>
      <div className="stamp-preview">{text ? <BoxedWord text={text} color={color} /> : <span className="muted">Your stamp shows here</span>}</div>
      {taken && (
        <p className="danger" role="alert">
          There's already a stamp with that name.
        </p>
      )}
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={onDone}>
          Cancel
        </button>
        <button type="submit" className="m-btn primary" disabled={!text || taken}>
          Save stamp
        </button>
      </div>
    </form>
  );
}
