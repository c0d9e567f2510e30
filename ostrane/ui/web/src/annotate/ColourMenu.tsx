// The annotate toolbar's colour menu: the palette, the recent colours, picking
// a colour from the page and any colour from the system's colour chooser.
// The highlight tool has a colour of its own and a shorter palette.
import { useEffect, useRef } from 'react';
import { ANNOT_MENU } from './annotLook';
import { pickColor, setTool, useTool, type Rgb } from '../base/toolState';

export const PALETTE: Rgb[] = [
  [255, 214, 0],
  [93, 214, 107],
  [80, 180, 255],
  [255, 120, 180],
  [220, 38, 38],
  [40, 85, 249],
  [24, 29, 40],
];
const HIGHLIGHT_COLOURS = 4;

export const rgbText = (c: Rgb) => `rgb(${c.join(',')})`;
const sameRgb = (a: Rgb, b: Rgb) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
export const hexOf = (c: Rgb) => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`;

/** "#rrggbb" as a colour; null for anything else. */
export function rgbOfHex(hex: string): Rgb | null {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  return m ? [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)] : null;
}

/** The colour the current tool draws with. */
export const useToolColour = (): Rgb => useTool((s) => (s.tool === 'highlight' ? s.highlight : s.color));

function Swatch({ c, current, label }: { c: Rgb; current: Rgb; label: string }) {
  return (
    <button
      type="button"
      className={sameRgb(c, current) ? 'swatch on' : 'swatch'}
      aria-label={label}
      title={hexOf(c).toUpperCase()}
      style={{ background: rgbText(c) }}
      onClick={() => pickColor(c)}
    />
  );
}

/** The system's colour chooser; a colour counts once it is chosen, not while it is being tried. */
function AnyColour({ current, chosen }: { current: Rgb; chosen: () => void }) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const el = input.current;
    if (!el) return;
    const take = () => {
      const c = rgbOfHex(el.value);
      if (c) pickColor(c);
      chosen();
    };
    el.addEventListener('change', take);
    return () => el.removeEventListener('change', take);
  }, [chosen]);
  return (
    <label className="any-colour inline-flex items-center gap-1.5">
      <input ref={input} type="color" aria-label="Any colour" defaultValue={hexOf(current)} /> Any colour
    </label>
  );
}

export function ColourMenu({ close }: { close: () => void }) {
  const tool = useTool((s) => s.tool);
  const recent = useTool((s) => s.recent);
  const current = useToolColour();
  const palette = tool === 'highlight' ? PALETTE.slice(0, HIGHLIGHT_COLOURS) : PALETTE;
  return (
    <div className={`${ANNOT_MENU} colour-menu min-w-[220px]`} role="menu" aria-label="Colours">
      <div className="swatch-row flex flex-wrap gap-1.5">
        {palette.map((c) => (
          <Swatch key={c.join()} c={c} current={current} label={rgbText(c)} />
        ))}
      </div>
      {recent.length > 0 && (
        <>
          <div className="menu-heading text-[11px] font-bold tracking-[0.06em] text-muted">RECENT</div>
          <div className="swatch-row flex flex-wrap gap-1.5" aria-label="Recent colours">
            {recent.map((c) => (
              <Swatch key={c.join()} c={c} current={current} label={`Recent ${rgbText(c)}`} />
            ))}
          </div>
        </>
      )}
      <button
        type="button"
        className="m-btn"
        title="Pick a colour from the page (Esc to cancel)"
        onClick={() => {
          setTool({ picking: true });
          close();
        }}
      >
        Pick from page
      </button>
      <AnyColour current={current} chosen={close} />
    </div>
  );
}

/** The status chip shown while a colour is being picked from the page. */
export function PickingChip() {
  const picking = useTool((s) => s.picking);
  return picking ? (
    <span className="picking-chip px-2.5 py-0.5 rounded-xl bg-tint text-blue-text text-[12px]" role="status">
      Click the page to pick a colour · Esc to cancel
    </span>
  ) : null;
}
