// The tool row under the main toolbar, shown while the mode is Markup or
// Measure.
import { useLayoutEffect, useRef } from 'react';
import { setSetting } from '../actions';
import { featureControl } from '../features';
import { getState, setState, updateDoc, useStore, type DocState, type LengthUnit, type AreaUnit } from '../store';
import { setTool } from './editing';
import { QuickStyleBar } from './QuickStyleBar';
import { isRedactTool, redactHint } from '../redact/redaction';
import { StampOptions } from '../stamps/StampMenu';
import { openSign } from '../stamps/signing';
import { TextEditBar } from '../textedit/TextEditBar';
import { toolbarShows } from '../menus/toolbarWidths';
import { ToolIcon } from './toolIcons';
import { EDIT_TEXT_TOOL, MARKUP_TOOLS, MEASURE_TOOLS, type ToolInfo } from './tools';

const UNITS: { label: string; length: LengthUnit; area: AreaUnit }[] = [
  { label: 'mm · m²', length: 'mm', area: 'm2' },
  { label: 'm · m²', length: 'm', area: 'm2' },
  { label: 'ft-in · ft²', length: 'ftIn', area: 'ft2' },
  { label: 'ft · ft²', length: 'ft', area: 'ft2' },
];

const openScaleDialog = () => setState({ dialog: 'scale' });

const titleOf = (t: ToolInfo) => (t.key ? `${t.label} (${t.key})` : t.label);

// Tools placed by the stamp feature.
const STAMP_TOOLS = new Set(['stamp', 'tick', 'cross', 'date']);

interface RowButtonProps {
  /** The tool id, or "sign" and "snap" for the buttons that are no tool. */
  id: string;
  label: string;
  pressed?: boolean;
  /** Title, click and readiness: `featureControl`'s answer or a plain title and click. */
  control: { title: string; onClick: () => void };
}

/**
 * A button of the tool row: its icon, with its word beside it in wide
 * windows. The word stays its accessible name at every width.
 */
function RowButton({ id, label, pressed, control }: RowButtonProps) {
  const words = useStore((s) => toolbarShows(s.winW).toolWords);
  return (
    <button
      type="button"
      className={`m-btn sm tool-button${words ? '' : ' icon'}`}
      data-tool={id}
      aria-label={label}
      aria-pressed={pressed}
      {...control}
    >
      <ToolIcon id={id} />
      {words && <span>{label}</span>}
    </button>
  );
}

function ToolButton({ t, pressed }: { t: ToolInfo; pressed: boolean }) {
  const control = STAMP_TOOLS.has(t.id)
    ? featureControl('stamps', titleOf(t), () => setTool(t.id))
    : { title: titleOf(t), onClick: () => setTool(t.id) };
  return <RowButton id={t.id} label={t.label} pressed={pressed} control={control} />;
}

/** After the markup tools: Sign, Edit text and Redact. */
function MarkupExtras({ tool }: { tool: string }) {
  return (
    <>
      <RowButton id="sign" label="Sign" control={featureControl('sign', 'Sign: draw, type or a photo of your signature or initials', openSign)} />
      <ToolButton t={EDIT_TEXT_TOOL} pressed={tool === EDIT_TEXT_TOOL.id} />
      <RowButton
        id="redact"
        label="Redact"
        pressed={tool === 'redact' || tool === 'redacttext'}
        control={featureControl('redact', 'Redact: mark areas or text to remove', () => setTool('redact'))}
      />
    </>
  );
}

export function ToolBar({ doc }: { doc: DocState }) {
  const mode = useStore((s) => s.mode);
  const tool = useStore((s) => s.tool);
  const snap = useStore((s) => s.settings.snap);
  const lengthUnit = useStore((s) => s.settings.lengthUnit);
  if (mode !== 'markup' && mode !== 'measure') return null;
  return <ToolRow doc={doc} mode={mode} tool={tool} snap={snap} lengthUnit={lengthUnit} />;
}

/** Moves the active sheet's view by dy so the sheet stays put on screen when the viewer's top moves. */
function keepSheetStill(dy: number): void {
  const d = getState().docs.find((x) => x.id === getState().active);
  if (d?.view) updateDoc(d.id, { view: { ...d.view, y: d.view.y + dy } });
}

function ToolRow({
  doc,
  mode,
  tool,
  snap,
  lengthUnit,
}: {
  doc: DocState;
  mode: 'markup' | 'measure';
  tool: string;
  snap: boolean;
  lengthUnit: LengthUnit;
}) {
  const ref = useRef<HTMLDivElement>(null);
  // The row pushes the viewer down while it shows; the sheet does not jump with it.
  useLayoutEffect(() => {
    const h = ref.current?.offsetHeight ?? 0;
    keepSheetStill(-h);
    return () => keepSheetStill(h);
  }, []);
  const unitIndex = Math.max(0, UNITS.findIndex((u) => u.length === lengthUnit));
  const hasScale = !!doc.scales[doc.page];
  return (
    <div ref={ref} className="tool-bar scroll-thin" role="toolbar" aria-label={mode === 'markup' ? 'Markup tools' : 'Measuring tools'}>
      {(mode === 'markup' ? MARKUP_TOOLS : MEASURE_TOOLS).map((t) => (
        <ToolButton key={t.id} t={t} pressed={tool === t.id} />
      ))}
      {mode === 'markup' && <MarkupExtras tool={tool} />}
      <span className="toolbar-sep" />
      {mode === 'markup' && tool === 'stamp' && <StampOptions />}
      {mode === 'measure' && (
        <>
          <RowButton
            id="calibrate"
            label="Calibrate"
            pressed={tool === 'calibrate'}
            control={featureControl('scale', 'Calibrate: click two points a known distance apart', () => setTool('calibrate'))}
          />
          <RowButton
            id="snap"
            label="Snap"
            pressed={snap}
            control={{ title: "Snap to the drawing's lines (S). Hold Alt to place freely.", onClick: () => void setSetting('snap', !snap) }}
          />
          <label className="tool-units">
            Units
            <select
              className="m-input"
              value={unitIndex}
              onChange={(e) => {
                const u = UNITS[Number(e.target.value)];
                void setSetting('lengthUnit', u.length).then(() => setSetting('areaUnit', u.area));
              }}
            >
              {UNITS.map((u, i) => (
                <option key={u.label} value={i}>
                  {u.label}
                </option>
              ))}
            </select>
          </label>
          {!hasScale && (
            <button type="button" className="m-btn sm link" {...featureControl('scale', 'Set this sheet\'s scale first', openScaleDialog)}>
              Set this sheet's scale first
            </button>
          )}
        </>
      )}
      {(tool === 'tick' || tool === 'cross' || tool === 'date') && (
        <span className="tool-hint">{`Click the sheet to place ${tool === 'date' ? "today's date" : `a ${tool}`}.`}</span>
      )}
      {isRedactTool(tool) && <span className="tool-hint">{redactHint(tool)}</span>}
      {tool === 'edittext' && <TextEditBar />}
      <QuickStyleBar doc={doc} tool={tool} />
      {doc.docView && (
        <span className="tool-hint at-end" title="Markup, Measure, Compare, Edit text and Redact work on one sheet at a time">
          Sheet view for this tool · the document view comes back in Select
        </span>
      )}
      {doc.meta.load.state === 'loading' && (
        <span className="tool-loading">
          <span className="m-spin spinner" aria-hidden />
          Reading markups…
        </span>
      )}
    </div>
  );
}
