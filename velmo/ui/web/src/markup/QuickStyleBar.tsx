// The quick style bar of the tool row: colour, size, rounded corners and the
// style chips of the current tool, all changing the tool's own style.
import { Preview } from '../panels/SavedStyles';
import { ColorButton } from '../panels/StyleEditor';
import {
  changeToolStyle,
  kindLabel,
  pickSavedStyle,
  setToolStyle,
  showToolStyle,
  toolHasStyle,
} from '../panels/styleActions';
import { defaultStyle, resolveStyle, sameStyle, type Preset, type Style } from '../panels/styleRules';
import { useStore, type DocState } from '../store';

export const SIZES = [
  { id: 'S', name: 'Small', factor: 0.6 },
  { id: 'M', name: 'Medium', factor: 1 },
  { id: 'L', name: 'Large', factor: 1.6 },
] as const;

const near = (value: number, wanted: number) => Math.abs(value - wanted) <= 0.02 * wanted + 0.01;

/** Whether the style has the size `factor` times the built-in width and text size. */
export function isSize(style: Pick<Style, 'width' | 'fontSize'>, builtIn: Pick<Style, 'width' | 'fontSize'>, factor: number): boolean {
  const width = builtIn.width === 0 || near(style.width, builtIn.width * factor);
  return width && near(style.fontSize, builtIn.fontSize * factor);
}

const SHOWN_SAVED = 4;

export function QuickStyleBar({ doc, tool }: { doc: DocState; tool: string }) {
  const settings = useStore((s) => s.settings);
  if (!toolHasStyle(tool)) return null;
  const page = doc.pages[doc.page] ?? { w: 595, h: 842 };
  const kind = kindLabel(tool);
  const lower = kind.toLowerCase();
  const builtIn = defaultStyle(tool, page);
  const ownDefault = settings.toolDefaults[tool] as Preset | undefined;
  const preset = (settings.toolStyles[tool] as Preset | undefined) ?? ownDefault;
  const current = resolveStyle(tool, page, preset);
  const defaultLook = resolveStyle(tool, page, ownDefault);
  const saved = settings.savedStyles.filter((s) => s.kind === tool);
  return (
    <div className="quick-style" role="group" aria-label={`${kind} style`}>
      <ColorButton label={`${kind} colour`} color={current.color} onPick={(c) => c && changeToolStyle(tool, { color: c })} />
      <div className="quick-sizes" role="radiogroup" aria-label={`${kind} size`}>
        {SIZES.map((s) => (
          <button
            key={s.id}
            type="button"
            role="radio"
            className="m-btn sm"
            aria-checked={isSize(current, builtIn, s.factor)}
            aria-label={s.name}
            title={`${s.name} line weight and text`}
            onClick={() => changeToolStyle(tool, { width: builtIn.width * s.factor, fontSize: builtIn.fontSize * s.factor })}
          >
            {s.id}
          </button>
        ))}
      </div>
      {tool === 'rect' && (
        <button
          type="button"
          className="m-btn sm"
          aria-pressed={current.rounded}
          title="Rounded corners"
          onClick={() => changeToolStyle(tool, { rounded: !current.rounded })}
        >
          Rounded
        </button>
      )}
      <div className="quick-chips" role="group" aria-label={`${kind} styles`}>
        <button
          type="button"
          className={`style-chip${sameStyle(defaultLook, current) ? ' marked' : ''}`}
          title={ownDefault ? `Your default ${lower} style` : `Velmo's ${lower} style`}
          onClick={() => setToolStyle(tool, null)}
        >
          <Preview color={defaultLook.color} fill={defaultLook.fill} />
          Default
        </button>
        {saved.slice(0, SHOWN_SAVED).map((s) => {
          const look = resolveStyle(tool, page, s.style as Preset);
          return (
            <button
              key={s.id}
              type="button"
              className={`style-chip${sameStyle(look, current) ? ' marked' : ''}`}
              title={`Draw with "${s.name}"`}
              onClick={() => pickSavedStyle(s.id)}
            >
              <Preview color={look.color} fill={look.fill} />
              {s.name}
            </button>
          );
        })}
      </div>
      <button
        type="button"
        className="m-btn sm"
        title={`Every ${lower} setting: line type, ends, fill, fonts, saved styles`}
        onClick={showToolStyle}
      >
        Style{saved.length > SHOWN_SAVED ? ` +${saved.length - SHOWN_SAVED}` : ''}
      </button>
    </div>
  );
}
