// The style editor: colour, opacity, line width and type, ends, fill, text and
// cloud bumps of a set of markup kinds, reporting each change as one or two
// style members.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { noteColor } from '../actions';
import type { Rgb } from '../engine';
import { startPicking } from '../markup/eyedropper';
import { ColorWheel } from './ColorWheel';
import { useCommitOnLeave } from './commitOnLeave';
import { colorCss, colorHex, PALETTE, useStore } from '../store';
import {
  ALIGNS,
  committedStepperValue,
  controlsFor,
  FONT_RANGE,
  FONTS,
  hexText,
  LINE_ENDS,
  LINE_TYPES,
  parseHex,
  stepperText,
  WIDTH_RANGE,
  type Style,
  type StyleChange,
  type StepperRange,
} from './styleRules';
import './panels.css';

export function StyleEditor(props: {
  kinds: string[];
  style: Style;
  mixed: Set<keyof Style>;
  onChange: (change: StyleChange) => void;
}) {
  const { kinds, style, mixed, onChange } = props;
  const c = controlsFor(kinds);
  const boxesOnly = kinds.every((k) => k === 'text' || k === 'callout');
  const highlightOnly = c.highlight && kinds.length === 1;
  const sizeOnly = kinds.every((k) => k === 'note' || k === 'count');
  const area = kinds.includes('area');
  const pickFill = (fill: Rgb | null) =>
    onChange(fill && !style.fill && style.fillOpacity < 0.2 ? { fill, fillOpacity: 0.2 } : { fill });

  return (
    <div className="style-editor">
      <Row label={highlightOnly ? 'Highlight' : 'Colour'}>
        <ColorButton label={highlightOnly ? 'Highlight' : 'Colour'} color={style.color} onPick={(color) => color && onChange({ color })} />
        {mixed.has('color') && <span className="muted">Mixed</span>}
      </Row>
      {c.highlight && (
        <Row label="Opacity">
          <Slider label="Highlight opacity" min={0.1} max={1} step={0.05} value={style.fillOpacity} percent onCommit={(fillOpacity) => onChange({ fillOpacity })} />
        </Row>
      )}
      {c.opacity && (
        <Row label="Opacity">
          <Slider label={boxesOnly ? 'Border and text opacity' : 'Line opacity'} min={0.05} max={1} step={0.05} value={style.opacity} percent onCommit={(opacity) => onChange({ opacity })} />
        </Row>
      )}
      {c.width && (
        <Row label={boxesOnly ? 'Border' : 'Line'}>
          <Stepper label={boxesOnly ? 'Border width' : 'Line width'} value={style.width} range={WIDTH_RANGE} unit="pt" onCommit={(width) => onChange({ width })} />
          {mixed.has('width') && <span className="muted">Mixed</span>}
        </Row>
      )}
      {c.width && (
        <Row label="Line type">
          <div className="line-types" role="group" aria-label="Line type">
            {LINE_TYPES.map((t) => (
              <button
                key={t.id}
                type="button"
                className="m-btn sm line-type"
                aria-label={t.label}
                title={t.label}
                aria-pressed={!mixed.has('line') && style.line === t.id}
                onClick={() => onChange({ line: t.id })}
              >
                <svg width="28" height="8" aria-hidden>
                  <line x1="2" y1="4" x2="26" y2="4" stroke="currentColor" strokeWidth="2" strokeDasharray={t.dash ?? undefined} strokeLinecap="round" />
                </svg>
              </button>
            ))}
          </div>
        </Row>
      )}
      {c.ends && (
        <Row label="Ends">
          <EndPicker label="Start" value={mixed.has('head') ? null : style.head} onPick={(head) => onChange({ head })} />
          <EndPicker label="End" value={mixed.has('tail') ? null : style.tail} onPick={(tail) => onChange({ tail })} />
        </Row>
      )}
      {c.arrowEnd && (
        <Row label="Arrow">
          <EndPicker label="Arrow end" value={mixed.has('head') ? null : style.head} onPick={(head) => onChange({ head })} />
        </Row>
      )}
      {c.fill && (
        <Row label={boxesOnly ? 'Background' : 'Fill'}>
          <ColorButton label={boxesOnly ? 'Background' : 'Fill'} color={style.fill} allowNone onPick={pickFill} />
          <Slider
            label={boxesOnly ? 'Background opacity' : 'Fill opacity'}
            min={0}
            max={1}
            step={0.05}
            value={style.fillOpacity}
            percent
            disabled={!style.fill && !area}
            onCommit={(fillOpacity) => onChange({ fillOpacity })}
          />
        </Row>
      )}
      {c.text && (
        <Row label={sizeOnly ? 'Size' : 'Text'}>
          <select
            className="m-input sm"
            aria-label="Font"
            value={mixed.has('font') ? '' : style.font}
            onChange={(e) => e.target.value && onChange({ font: e.target.value as Style['font'] })}
          >
            {mixed.has('font') && <option value="">Mixed</option>}
            {FONTS.map((f) => (
              <option key={f.id} value={f.id} style={{ fontFamily: f.css }}>
                {f.label}
              </option>
            ))}
          </select>
          <Stepper label="Text size" value={style.fontSize} range={FONT_RANGE} unit="pt" onCommit={(fontSize) => onChange({ fontSize })} />
        </Row>
      )}
      {c.text && (
        <Row label="">
          <button type="button" className="m-btn sm" aria-label="Bold" aria-pressed={style.bold} onClick={() => onChange({ bold: !style.bold })}>
            <b>B</b>
          </button>
          <button type="button" className="m-btn sm" aria-label="Italic" aria-pressed={style.italic} onClick={() => onChange({ italic: !style.italic })}>
            <i>I</i>
          </button>
          {c.align &&
            ALIGNS.map((a) => (
              <button
                key={a.id}
                type="button"
                className="m-btn sm"
                aria-label={`Align ${a.label.toLowerCase()}`}
                aria-pressed={!mixed.has('align') && style.align === a.id}
                onClick={() => onChange({ align: a.id })}
              >
                {a.label[0]}
              </button>
            ))}
        </Row>
      )}
      {c.textColor && (
        <Row label="Text colour">
          <ColorButton label="Text colour" color={style.textColor} onPick={(textColor) => textColor && onChange({ textColor })} />
        </Row>
      )}
      {c.rounded && (
        <Row label="Corners">
          <label className="toggle">
            <input type="checkbox" checked={!!style.rounded} onChange={(e) => onChange({ rounded: e.target.checked })} />
            Rounded corners
          </label>
        </Row>
      )}
      {c.cloud && (
        <Row label="Bumps">
          <Slider
            label="Cloud bump size"
            min={0.5}
            max={3}
            step={0.25}
            value={style.cloud}
            format={(v) => `${v.toFixed(2).replace(/\.?0+$/, '')}×`}
            onCommit={(cloud) => onChange({ cloud })}
          />
        </Row>
      )}
    </div>
  );
}

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="style-row">
      <span className="style-label">{label}</span>
      <div className="style-controls">{children}</div>
    </div>
  );
}

/** A number with − and + buttons; a typed value is kept in range, anything not a number is put back. */
function Stepper(props: { label: string; value: number; range: StepperRange; unit: string; onCommit: (v: number) => void }) {
  const { label, value, range, unit, onCommit } = props;
  const shown = stepperText(value, range);
  const [text, setText] = useState(shown);
  useEffect(() => setText(shown), [shown]);
  const commitText = (t: string) => {
    const v = committedStepperValue(t, value, range);
    if (v === null) setText(shown);
    else onCommit(v);
  };
  const typed = useRef(text);
  typed.current = text;
  const leave = useCommitOnLeave<HTMLInputElement>(() => commitText(typed.current));
  const stepBy = (k: number) => {
    const v = Math.round(Math.min(range.max, Math.max(range.min, value + k * range.step)) * 100) / 100;
    if (Math.abs(v - value) > 0.000001) onCommit(v);
  };
  return (
    <span className="stepper">
      <button type="button" className="m-btn sm icon" aria-label={`${label} down`} onClick={() => stepBy(-1)}>
        −
      </button>
      <input
        className="m-input sm"
        aria-label={label}
        value={text}
        inputMode="decimal"
        {...leave}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commitText(e.currentTarget.value);
          else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
            e.preventDefault();
            stepBy(e.key === 'ArrowUp' ? 1 : -1);
          }
        }}
      />
      <button type="button" className="m-btn sm icon" aria-label={`${label} up`} onClick={() => stepBy(1)}>
        +
      </button>
      <span className="muted">{unit}</span>
    </span>
  );
}

/** A range input that keeps its own value while dragged and commits on release. */
function Slider(props: {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  percent?: boolean;
  disabled?: boolean;
  format?: (v: number) => string;
  onCommit: (v: number) => void;
}) {
  const { label, min, max, step, value, percent, disabled, format, onCommit } = props;
  const [local, setLocal] = useState(value);
  useEffect(() => setLocal(value), [value]);
  const commit = () => {
    if (Math.abs(local - value) > 0.000000001) onCommit(local);
  };
  return (
    <span className="slider">
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={local}
        disabled={disabled}
        onChange={(e) => setLocal(Number(e.target.value))}
        onPointerUp={commit}
        onKeyUp={commit}
        onBlur={commit}
      />
      <span className="muted">{format ? format(local) : percent ? `${Math.round(local * 100)}%` : String(local)}</span>
    </span>
  );
}

/** The end drawn at the right of a short line, in a 44 × 16 box. */
function EndGlyph({ end }: { end: Style['head'] }) {
  const shape: Record<Style['head'], React.ReactNode> = {
    none: null,
    openArrow: <polyline points="33,3 40,8 33,13" fill="none" />,
    closedArrow: <polygon points="33,3 40,8 33,13" fill="currentColor" />,
    rOpenArrow: <polyline points="40,3 33,8 40,13" fill="none" />,
    rClosedArrow: <polygon points="40,3 33,8 40,13" fill="currentColor" />,
    circle: <circle cx={37} cy={8} r={3.5} fill="none" />,
    square: <rect x={33.5} y={4.5} width={7} height={7} fill="none" />,
    diamond: <polygon points="36,4 40,8 36,12 32,8" fill="none" />,
    butt: <line x1={40} y1={3} x2={40} y2={13} />,
    slash: <line x1={37} y1={13} x2={43} y2={3} />,
  };
  return (
    <svg className="end-glyph" width={44} height={16} viewBox="0 0 44 16" stroke="currentColor" strokeWidth={1.5} aria-hidden>
      <line x1={3} y1={8} x2={40} y2={8} />
      {shape[end]}
    </svg>
  );
}

/** A button showing the current end that opens a panel of the ten ends in four columns. */
function EndPicker({ label, value, onPick }: { label: string; value: Style['head'] | null; onPick: (v: Style['head']) => void }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const current = LINE_ENDS.find((e) => e.id === value);
  useLayoutEffect(() => {
    const el = panel.current;
    const b = button.current;
    if (!open || !el || !b) return;
    setPlace(panelPlace(b.getBoundingClientRect(), { width: el.offsetWidth, height: el.offsetHeight }, { width: window.innerWidth, height: window.innerHeight }));
    el.querySelector<HTMLButtonElement>('[aria-pressed="true"]')?.focus();
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const outside = (e: PointerEvent) => {
      const t = e.target as Node;
      if (!panel.current?.contains(t) && !button.current?.contains(t)) setOpen(false);
    };
    document.addEventListener('pointerdown', outside);
    return () => document.removeEventListener('pointerdown', outside);
  }, [open]);
  const close = () => {
    setOpen(false);
    setPlace(null);
    button.current?.focus();
  };
  return (
    <span className="end-picker">
      <button
        ref={button}
        type="button"
        className="m-btn sm end-button"
        aria-label={`${label}: ${current?.label ?? 'Mixed'}`}
        title={`${label}: ${current?.label ?? 'Mixed'}`}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
      >
        {current ? <EndGlyph end={current.id} /> : <span className="muted">Mixed</span>}
        <span aria-hidden>▾</span>
      </button>
      {open && (
        <div
          ref={panel}
          className="end-panel"
          role="dialog"
          aria-label={label}
          style={place ?? { visibility: 'hidden' }}
          onKeyDown={(e) => {
            if (e.key !== 'Escape') return;
            e.stopPropagation();
            close();
          }}
        >
          {LINE_ENDS.map((e) => (
            <button
              key={e.id}
              type="button"
              className="end-choice"
              aria-label={e.label}
              title={e.label}
              aria-pressed={e.id === value}
              onClick={() => {
                onPick(e.id);
                close();
              }}
            >
              <EndGlyph end={e.id} />
            </button>
          ))}
        </div>
      )}
    </span>
  );
}

/** A swatch button that opens the palette, the recent colours and a hex field. */
export function ColorButton(props: { label: string; color: Rgb | null; allowNone?: boolean; onPick: (c: Rgb | null) => void }) {
  const { label, color, allowNone, onPick } = props;
  const [open, setOpen] = useState(false);
  const recent = useStore((s) => s.settings.recentColors);
  const button = useRef<HTMLButtonElement>(null);
  const title = `${label}: ${hexText(color)}`;
  const pick = (c: Rgb | null) => {
    if (c) noteColor(c);
    onPick(c);
    setOpen(false);
    button.current?.focus();
  };
  return (
    <span className="color-button-wrap">
      <button ref={button} type="button" className="m-btn sm color-button" aria-label={title} title={title} aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className={`swatch${color ? '' : ' none'}`} style={color ? { background: colorCss(color) } : undefined} />
        <span aria-hidden>▾</span>
      </button>
      {open && (
        <ColorPanel
          anchor={button.current}
          color={color}
          recent={recent}
          allowNone={allowNone}
          onPick={pick}
          onApply={(c) => {
            noteColor(c);
            onPick(c);
          }}
          onClose={() => setOpen(false)}
        />
      )}
    </span>
  );
}

/** Under the button with 6 px between them, above it when it does not fit, and 8 px inside the window. */
export function panelPlace(
  button: { left: number; top: number; bottom: number },
  panel: { width: number; height: number },
  win: { width: number; height: number },
): { left: number; top: number } {
  const left = Math.max(8, Math.min(button.left, win.width - panel.width - 8));
  const below = button.bottom + 6;
  const top = below + panel.height <= win.height - 8 ? below : Math.max(8, button.top - 6 - panel.height);
  return { left, top };
}

function ColorPanel(props: {
  anchor: HTMLElement | null;
  color: Rgb | null;
  recent: Rgb[];
  allowNone?: boolean;
  onPick: (c: Rgb | null) => void;
  onApply: (c: Rgb) => void;
  onClose: () => void;
}) {
  const { anchor, color, recent, allowNone, onPick, onApply, onClose } = props;
  const [hex, setHex] = useState(color ? colorHex(color).toUpperCase() : '');
  const panel = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const el = panel.current;
    if (!el || !anchor) return;
    const b = anchor.getBoundingClientRect();
    setPlace(panelPlace(b, { width: el.offsetWidth, height: el.offsetHeight }, { width: window.innerWidth, height: window.innerHeight }));
  }, [anchor]);
  useEffect(() => {
    const outside = (e: PointerEvent) => {
      if (!panel.current?.parentElement?.contains(e.target as Node)) onClose();
    };
    document.addEventListener('pointerdown', outside);
    return () => document.removeEventListener('pointerdown', outside);
  }, [onClose]);
  const typed = parseHex(hex);
  return (
    <div
      ref={panel}
      className="color-panel"
      style={place ?? { visibility: 'hidden' }}
      role="dialog"
      aria-label="Colour"
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.stopPropagation();
          onClose();
        }
      }}
    >
      <div className="swatches">
        {PALETTE.map((p) => {
          const h = colorHex(p.rgb).toUpperCase();
          return (
            <button key={h} type="button" className="swatch-btn" aria-label={`Colour ${h}`} title={h} onClick={() => onPick(p.rgb)}>
              <span className="swatch" style={{ background: colorCss(p.rgb) }} />
            </button>
          );
        })}
      </div>
      {recent.length > 0 && (
        <>
          <span className="muted">Recent</span>
          <div className="swatches">
            {recent.map((c) => {
              const h = colorHex(c).toUpperCase();
              return (
                <button key={h} type="button" className="swatch-btn" aria-label={`Recent colour ${h}`} title={h} onClick={() => onPick(c)}>
                  <span className="swatch" style={{ background: colorCss(c) }} />
                </button>
              );
            })}
          </div>
        </>
      )}
      <ColorWheel color={typed ?? color} onPreview={(c) => setHex(colorHex(c).toUpperCase())} onApply={onApply} />
      <div className="hex-row">
        <span className="swatch big" style={typed ? { background: colorCss(typed) } : undefined} />
        <input
          className="m-input sm"
          aria-label="Hex colour"
          value={hex}
          onChange={(e) => setHex(e.target.value.toUpperCase())}
          onBlur={() => typed && (!color || colorHex(typed) !== colorHex(color)) && onPick(typed)}
          onKeyDown={(e) => {
            // A colour that is not six (or three) hexadecimal digits is never applied.
            // The key goes no further: the focus is back on the colour button, which it would press.
            if (e.key !== 'Enter') return;
            e.preventDefault();
            if (typed) onPick(typed);
          }}
        />
      </div>
      <div className="color-panel-end">
        {allowNone && (
          <button type="button" className="m-btn sm" aria-pressed={color === null} onClick={() => onPick(null)}>
            None
          </button>
        )}
        <button
          type="button"
          className="m-btn sm"
          title="Pick a colour from the sheet (Esc cancels)"
          onClick={() => {
            onClose();
            startPicking(onApply);
          }}
        >
          Pick from the sheet
        </button>
      </div>
    </div>
  );
}
