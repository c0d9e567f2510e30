// The editor's own list (everywhere, the annotate tools, the rest), where the drawing app groups its commands.
// The list of keyboard shortcuts.
import { Modal } from '@velmo/Modal';
import { commands } from './chrome/commands';
import { setState, useStore } from './base/store';
import { TOOL_KEYS } from './base/toolState';

export const EVERYWHERE: [string, string][] = [
  ['Ctrl K', 'Commands: search everything Ostrane does'],
  ['?', 'This list'],
  ['Ctrl O', 'Open a PDF'],
  ['Ctrl S', 'Save'],
  ['Ctrl Z / Ctrl Y', 'Undo / redo'],
  ['Ctrl Alt Z', 'Undo history'],
  ['Ctrl F', 'Find'],
  ['Ctrl W', 'Close tab'],
  ['Ctrl Shift T', 'Reopen closed tab'],
  ['Ctrl Tab', 'Next tab'],
  ['Ctrl wheel', 'Zoom about the pointer'],
  ['Home / End', 'First / last page'],
];

export const toolRows = (): [string, string][] =>
  TOOL_KEYS.map(([tool, key]) => [key.toUpperCase(), tool.charAt(0).toUpperCase() + tool.slice(1)]);

/** Palette commands with keys that the first list does not already name. */
export function moreRows(): [string, string][] {
  const listed = new Set(EVERYWHERE.flatMap(([keys]) => keys.split(' / ')));
  return commands.filter((c) => c.keys && !listed.has(c.keys)).map((c) => [c.keys!, c.title.replace(/…$/, '')]);
}

function Rows({ label, rows }: { label: string; rows: [string, string][] }) {
  return (
    <section>
      <h3 className="section-label">{label}</h3>
      <dl className="m-0 grid grid-cols-[auto_1fr] gap-x-2.5 gap-y-1.5 text-[13px] items-baseline">
        {rows.map(([keys, meaning]) => (
          <div key={keys + meaning} style={{ display: 'contents' }}>
            <dt>
              <span className="m-kbd">{keys}</span>
            </dt>
            <dd className="m-0 text-muted">{meaning}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

export function ShortcutsDialog() {
  const open = useStore((s) => s.dialog === 'shortcuts');
  if (!open) return null;
  const close = () => setState({ dialog: null });
  return (
    <Modal title="Keyboard shortcuts" onClose={close}>
      <div className="key-list">
        <h2 className="modal-title">Keyboard shortcuts</h2>
        <div className="lists grid grid-cols-3 gap-5">
          <Rows label="EVERYWHERE" rows={EVERYWHERE} />
          <Rows label="ANNOTATE TOOLS (IN ANNOTATE MODE)" rows={toolRows()} />
          <Rows label="MORE" rows={moreRows()} />
        </div>
        <div className="modal-buttons">
          <button type="button" className="m-btn" data-autofocus onClick={close}>
            Close
          </button>
        </div>
      </div>
    </Modal>
  );
}
