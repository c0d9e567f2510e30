// The main toolbar's mode switch: Select, Markup, Measure and Compare, always
// as icons, with their words beside them in wide windows. Each button keeps
// its word as its accessible name at every width.
import type { ReactNode } from 'react';
import { chooseCompare } from '../compare';
import { Icon } from '../ContextMenu';
import { whenReady } from '../features';
import { setMode } from '../markup/editing';
import type { Mode } from '../markup/tools';
import { activeDoc, getState, setState, useStore } from '../store';
import { toolbarShows } from './toolbarWidths';
import { OutlineIcon as Outline } from '../OutlineIcon';

interface ModeButton {
  mode: Mode;
  label: string;
  key: string | null;
  icon: ReactNode;
}

const MODES: ModeButton[] = [
  // A pointer arrow.
  { mode: 'select', label: 'Select', key: 'V', icon: <Outline d="M5 3.5l13 7.5-5.5 1.5 3.5 6.5-2.5 1.5-3.5-6.5L6 18z" /> },
  // A pen drawing a stroke.
  { mode: 'markup', label: 'Markup', key: 'M', icon: <Outline d="M14.5 5.5l4 4L9 19H5v-4zM12.5 7.5l4 4M13 20h7" /> },
  { mode: 'measure', label: 'Measure', key: 'D', icon: <Icon name="ruler" /> },
  { mode: 'compare', label: 'Compare', key: null, icon: <Icon name="compare" /> },
];

/** Compare needs a comparison: without one the previous revision is asked for. */
function startCompareMode(): void {
  const d = activeDoc(getState());
  whenReady('compare', () => (d?.compare ? setState({ mode: 'compare', tool: 'select' }) : void chooseCompare()));
}

export function ModeGroup() {
  const mode = useStore((s) => s.mode);
  const words = useStore((s) => toolbarShows(s.winW).modeWords);
  return (
    <div className={`mode-group${words ? ' with-words' : ''}`} role="radiogroup" aria-label="Mode">
      {MODES.map((m) => (
        <button
          key={m.mode}
          type="button"
          role="radio"
          aria-checked={mode === m.mode}
          aria-label={m.label}
          className={`m-btn sm${words ? '' : ' icon'}`}
          title={m.key ? `${m.label} (${m.key})` : m.label}
          onClick={() => (m.mode === 'compare' ? startCompareMode() : setMode(m.mode))}
        >
          {m.icon}
          {words && <span>{m.label}</span>}
        </button>
      ))}
    </div>
  );
}
