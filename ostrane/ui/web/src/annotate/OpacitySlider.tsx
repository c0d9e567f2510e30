// The toolbar's opacity slider: for new annotations it sets the tool's
// opacity while sliding; for a selected annotation it changes that one's
// colour alpha once, when the slider is let go.
import { useRef, useState } from 'react';
import type { Edit } from '../base/bridge';
import { edit } from '../base/actions';
import { setTool, useTool, type ToolState } from '../base/toolState';

type Selected = NonNullable<ToolState['selected']>;

const SLIDER_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

/** The keys that move a slider stay with it, rather than also nudging the selected annotation. */
export const keepSliderKeys = (e: React.KeyboardEvent) => {
  if (SLIDER_KEYS.has(e.key)) e.stopPropagation();
};

/** Moves smaller than this are the slider settling, not a change. */
const LEAST_CHANGE = 0.005;

/** The selected annotation's opacity as listed; 1 when it gives none. */
export const opacityOf = (s: Selected): number => (typeof s.info.opacity === 'number' ? s.info.opacity : 1);

/**
 * The edit that gives the selected annotation opacity `to`: its colour (black
 * when it has none) with alpha round(to × 255); null when `to` is less than
 * 0.005 from `from`.
 */
export function opacityEdit(s: Selected, from: number, to: number): Edit | null {
  if (Math.abs(to - from) < LEAST_CHANGE) return null;
  const listed = Array.isArray(s.info.color) ? (s.info.color as number[]) : [0, 0, 0];
  return { kind: 'updateAnnot', uid: s.uid, id: s.id, color: [listed[0], listed[1], listed[2], Math.round(to * 255)] };
}

function SelectedOpacity({ selected }: { selected: Selected }) {
  // Sent is where the annotation stands now; shown follows the slider.
  const sent = useRef(opacityOf(selected));
  const shown = useRef(sent.current);
  const [value, setValue] = useState(sent.current);
  const slide = (v: number) => {
    shown.current = v;
    setValue(v);
  };
  const release = () => {
    const change = opacityEdit(selected, sent.current, shown.current);
    if (!change) return;
    sent.current = shown.current;
    void edit(change);
  };
  return (
    <label className="annot-slider inline-flex items-center gap-1" title="Opacity of the selected comment">
      Opacity
      <input
        type="range"
        min={0.1}
        max={1}
        step={0.05}
        value={value}
        onChange={(e) => slide(Number(e.target.value))}
        onPointerUp={release}
        onKeyDown={keepSliderKeys}
        onKeyUp={release}
        onBlur={release}
      />
      <span className="annot-value min-w-[3.5em] [font-variant-numeric:tabular-nums]">{Math.round(value * 100)} %</span>
    </label>
  );
}

export function OpacitySlider() {
  const selected = useTool((s) => s.selected);
  const opacity = useTool((s) => s.opacity);
  if (selected) return <SelectedOpacity key={`${selected.uid}:${selected.id}`} selected={selected} />;
  return (
    <label className="annot-slider inline-flex items-center gap-1" title="Opacity for new ones">
      Opacity
      <input type="range" min={0.1} max={1} step={0.05} value={opacity} onKeyDown={keepSliderKeys} onChange={(e) => setTool({ opacity: Number(e.target.value) })} />
      <span className="annot-value min-w-[3.5em] [font-variant-numeric:tabular-nums]">{Math.round(opacity * 100)} %</span>
    </label>
  );
}
