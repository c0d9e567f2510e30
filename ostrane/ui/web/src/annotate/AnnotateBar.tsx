// The annotate toolbar: the tools, the stamp menu with the user's own stamps,
// colours, opacity, width, line style and text size, and placing a picture.
// It sets the tool state the page's annotate layer reads.
import { useState } from 'react';
import './annotate.css';
import { addCustomStamp, BUILT_IN_STAMPS, removeCustomStamp, stampNameProblem, useStamps, type Stamp } from './stamps';
import { ColourMenu, PickingChip, rgbText, useToolColour } from './ColourMenu';
import { keepSliderKeys, OpacitySlider } from './OpacitySlider';
import { setState, useStore } from '../base/store';
import { setTool, TOOL_KEYS, useTool } from '../base/toolState';
import { ANNOT_MENU } from './annotLook';

const LABELS: Record<string, string> = {
  select: 'Select',
  highlight: 'Highlight',
  underline: 'Underline',
  strikeout: 'Strikethrough',
  note: 'Note',
  text: 'Text',
  callout: 'Callout',
  draw: 'Draw',
  rect: 'Rectangle',
  ellipse: 'Ellipse',
  line: 'Line',
  arrow: 'Arrow',
  check: 'Tick',
  cross: 'Cross',
  date: "Today's date",
  redact: 'Mark for redaction',
};
const STAMP_COLOURS = ['#2855F9', '#1d7a46', '#b45309', '#c4302b', '#7c3aed', '#181D28'];
const WIDTH_TOOLS = new Set(['draw', 'rect', 'ellipse', 'line', 'arrow']);
const STYLE_TOOLS = new Set(['rect', 'ellipse', 'line', 'arrow']);
const OPACITY_TOOLS = new Set(['highlight', 'underline', 'strikeout', 'note', 'text', 'callout', 'draw', 'rect', 'ellipse', 'line', 'arrow', 'stamp', 'image', 'check', 'cross', 'date']);
const SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 24, 32, 48];
const WIDTHS: [string, number][] = [
  ['Thin', 1],
  ['Medium', 2.5],
  ['Thick', 5],
];

const MARKUP_TOOLS = new Set(['highlight', 'underline', 'strikeout']);
const WIDTH_MIN = 0.5;
const WIDTH_MAX = 12;

function OwnStampForm({ done }: { done: () => void }) {
  const [name, setName] = useState('');
  const [color, setColor] = useState(STAMP_COLOURS[0]);
  const [sub, setSub] = useState(true);
  const problem = name.trim() ? stampNameProblem(name) : null;
  return (
    <div className="stamp-form flex flex-col gap-1.5">
      <input className="m-input" aria-label="Stamp name" maxLength={40} placeholder="e.g. Paid, Copy, For review" value={name} onChange={(e) => setName(e.target.value)} />
      <div className="stamp-colours flex gap-1">
        {STAMP_COLOURS.map((c) => (
          <button key={c} className={c === color ? 'swatch on' : 'swatch'} aria-label={c} style={{ background: c }} onClick={() => setColor(c)} />
        ))}
        <input type="color" aria-label="Any stamp colour" title="Any colour" value={color.toLowerCase()} onChange={(e) => setColor(e.target.value)} />
      </div>
      <label>
        <input type="checkbox" checked={sub} onChange={(e) => setSub(e.target.checked)} /> Add my name and the date
      </label>
      <div className="stamp-preview border-2 rounded-md px-2 py-1 font-bold text-center" style={{ color, borderColor: color }}>{name.trim().toUpperCase() || 'STAMP'}</div>
      {problem && <div className="stamp-problem text-danger" role="alert">{problem}</div>}
      <button
        className="m-btn primary"
        disabled={!name.trim() || !!problem}
        onClick={() => {
          const stamp: Stamp = { name: name.trim(), color, sub, custom: true };
          addCustomStamp(stamp);
          setTool({ tool: 'stamp', stamp: stamp.name, pending: null });
          done();
        }}
      >
        Save and use
      </button>
    </div>
  );
}

function StampMenu({ close }: { close: () => void }) {
  const own = useStamps();
  const [making, setMaking] = useState(false);
  const row = (s: Stamp) => (
    <div key={s.name} className="stamp-row flex justify-between">
      <button
        className="stamp-choice font-bold bg-transparent border-none text-left cursor-pointer"
        style={{ color: s.color }}
        onClick={() => {
          setTool({ tool: 'stamp', stamp: s.name, pending: null });
          close();
        }}
      >
        {s.name.toUpperCase()}
      </button>
      {s.custom && (
        <button className="m-btn ghost" aria-label="Remove this stamp" title="Remove this stamp" onClick={() => removeCustomStamp(s.name)}>
          ×
        </button>
      )}
    </div>
  );
  return (
    <div className={`${ANNOT_MENU} stamp-menu min-w-[200px]`} role="menu">
      {BUILT_IN_STAMPS.map(row)}
      {own.length > 0 && <div className="menu-heading">YOUR STAMPS</div>}
      {own.map(row)}
      {making ? <OwnStampForm done={close} /> : <button className="m-btn" onClick={() => setMaking(true)}>Make your own stamp…</button>}
    </div>
  );
}

export function AnnotateBar() {
  const mode = useStore((s) => s.mode);
  const active = useStore((s) => s.active);
  const comments = useStore((st) => st.comments);
  const s = useTool((t) => t);
  const colour = useToolColour();
  const [menu, setMenu] = useState<'stamp' | 'colour' | null>(null);
  if (mode !== 'annotate' || active === null) return null;
  const opacityShown = OPACITY_TOOLS.has(s.tool) || (s.selected !== null && s.selected.info.kind !== 'redact');
  return (
    <div className="annotate-bar flex flex-col gap-1 px-2 py-1 border-b border-line bg-surface text-text" role="toolbar" aria-label="Annotate tools">
      <div className="annot-tools flex flex-wrap gap-1 items-center">
        {TOOL_KEYS.map(([id, key]) => (
          <button
            key={id}
            className={s.tool === id ? 'm-btn tool on' : 'm-btn tool'}
            title={`${LABELS[id]} (${key.toUpperCase()})`}
            aria-label={LABELS[id]}
            aria-pressed={s.tool === id}
            onClick={() => setTool({ tool: id, pending: null })}
          >
            {LABELS[id]}
          </button>
        ))}
        <span className="annot-menu-anchor relative">
          <button className={s.tool === 'stamp' ? 'm-btn on' : 'm-btn'} aria-label="Stamp" onClick={() => setMenu(menu === 'stamp' ? null : 'stamp')}>
            {s.tool === 'stamp' ? s.stamp : 'Stamp'}
          </button>
          {menu === 'stamp' && <StampMenu close={() => setMenu(null)} />}
        </span>
        <button className="m-btn" title="Add a signature or initials" onClick={() => setState({ dialog: 'sign' })}>
          Sign
        </button>
        <button className="m-btn" onClick={() => setState({ dialog: 'image' })}>
          Place an image
        </button>
        <span className="annot-menu-anchor relative">
          <button className="m-btn" aria-label="Colour" onClick={() => setMenu(menu === 'colour' ? null : 'colour')}>
            <span className="swatch" style={{ background: rgbText(colour) }} />
          </button>
          {menu === 'colour' && <ColourMenu close={() => setMenu(null)} />}
        </span>
        <button
          className={comments ? 'm-btn on comments-toggle ml-auto' : 'm-btn comments-toggle ml-auto'}
          aria-pressed={comments}
          title="Comments list"
          onClick={() => setState({ comments: !comments })}
        >
          Comments
        </button>
      </div>
      {/* One row of one height for every tool's options, so the page below stays put when the tool changes. */}
      <div className="annot-options flex gap-1 items-center h-[36px] flex-none overflow-x-auto overflow-y-hidden whitespace-nowrap *:flex-none [&_.m-input]:w-auto">
        <PickingChip />
        {MARKUP_TOOLS.has(s.tool) && (
          <span className="annot-switch inline-flex items-center gap-1" role="group" aria-label="Marking">
            <button
              className={s.markupMode === 'select' ? 'm-btn on' : 'm-btn'}
              aria-pressed={s.markupMode === 'select'}
              title="Drag across the words (press the tool key again to switch)"
              onClick={() => setTool({ markupMode: 'select' })}
            >
              Select text
            </button>
            <button
              className={s.markupMode === 'draw' ? 'm-btn on' : 'm-btn'}
              aria-pressed={s.markupMode === 'draw'}
              title="Draw a box; it snaps to the words under it, or stays a box on a scan"
              onClick={() => setTool({ markupMode: 'draw' })}
            >
              Draw box
            </button>
          </span>
        )}
        {opacityShown && <OpacitySlider />}
        {WIDTH_TOOLS.has(s.tool) && (
          <span className="annot-width inline-flex items-center gap-1" role="group" aria-label="Width">
            Width
            {WIDTHS.map(([name, w]) => (
              <button key={name} className={s.width === w ? 'm-btn on' : 'm-btn'} aria-pressed={s.width === w} title={`${name} (${w} pt)`} onClick={() => setTool({ width: w })}>
                {name}
              </button>
            ))}
            <input
              type="range"
              aria-label="Line width"
              min={WIDTH_MIN}
              max={WIDTH_MAX}
              step={0.5}
              value={s.width}
              onKeyDown={keepSliderKeys}
              onChange={(e) => setTool({ width: Number(e.target.value) })}
            />
            <span className="annot-value min-w-[3.5em] [font-variant-numeric:tabular-nums]">{`${s.width} pt`}</span>
          </span>
        )}
        {STYLE_TOOLS.has(s.tool) && (
          <select className="m-input" aria-label="Line style" value={s.dash} onChange={(e) => setTool({ dash: e.target.value as 'solid' | 'dashed' | 'dotted' })}>
            <option value="solid">Solid</option>
            <option value="dashed">Dashed</option>
            <option value="dotted">Dotted</option>
          </select>
        )}
        {s.tool === 'arrow' && (
          <button className={s.bothHeads ? 'm-btn on' : 'm-btn'} title="Arrowheads at both ends" onClick={() => setTool({ bothHeads: !s.bothHeads })}>
            ↔ Both ends
          </button>
        )}
        {s.tool === 'rect' && (
          <button className={s.rounded ? 'm-btn on' : 'm-btn'} title="Rounded corners" onClick={() => setTool({ rounded: !s.rounded })}>
            Rounded
          </button>
        )}
        {(s.tool === 'text' || s.tool === 'callout') && (
          <select className="m-input" aria-label="Size" value={s.fontSize} onChange={(e) => setTool({ fontSize: Number(e.target.value) })}>
            {SIZES.map((n) => (
              <option key={n} value={n}>{`${n} pt`}</option>
            ))}
          </select>
        )}
      </div>
    </div>
  );
}
