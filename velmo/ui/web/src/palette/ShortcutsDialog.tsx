// The drawing app's own layout (a section per command group), where the editor lists three fixed groups.
// "Keyboard shortcuts": the commands that have keys, one section per group in
// the order the groups first appear in the command list, then the keys of the
// sheet, the tabs and the find bar.
import { Modal } from '../Prompts';
import { setState, useStore } from '../store';
import { COMMANDS, type PaletteCommand } from './commands';

export interface ShortcutSection {
  title: string;
  rows: { keys: string; title: string }[];
}

const FURTHER: [string, string, string][] = [
  ['Sheet', 'Space + drag, or middle-button drag', 'Pan'],
  ['Sheet', 'Wheel, Ctrl + wheel', 'Zoom about the pointer'],
  ['Sheet', 'Shift + drag', 'Select markups in a box'],
  ['Sheet', 'Arrow keys (Shift = ten times)', 'Nudge the selected markups'],
  ['Sheet', 'Shift while drawing', 'Straight lines at 15° steps, squares'],
  ['Sheet', 'Alt while measuring', 'Place a point without snapping'],
  ['Sheet', 'Enter, Escape, Backspace', 'Finish, cancel, or take back a point'],
  ['Sheet', 'Double-click', 'Edit a text box or callout'],
  ['Tabs', 'Ctrl Tab, Ctrl Shift Tab', 'Next or previous drawing'],
  ['Tabs', 'Middle-click a tab', 'Close it'],
  ['Find', 'Enter, Shift Enter, F3', 'Next or previous match'],
];

export function shortcutSections(commands: readonly PaletteCommand[] = COMMANDS): ShortcutSection[] {
  const sections: ShortcutSection[] = [];
  const sectionOf = (title: string) => {
    let s = sections.find((x) => x.title === title);
    if (!s) sections.push((s = { title, rows: [] }));
    return s;
  };
  for (const c of commands) if (c.keys) sectionOf(c.group).rows.push({ keys: c.keys, title: c.title });
  for (const [section, keys, title] of FURTHER) sectionOf(section).rows.push({ keys, title });
  return sections;
}

export function ShortcutsDialogHost() {
  const open = useStore((s) => s.dialog === 'shortcuts');
  if (!open) return null;
  const close = () => setState({ dialog: null });
  return (
    <Modal title="Keyboard shortcuts" onClose={close}>
      <div className="shortcuts">
        <h2 className="modal-title">Keyboard shortcuts</h2>
        <div className="shortcut-sections scroll-thin">
          {shortcutSections().map((s) => (
            <section key={s.title} className="shortcut-section" aria-label={s.title}>
              <h3>{s.title}</h3>
              {s.rows.map((r) => (
                <div key={r.title} className="shortcut-row">
                  <span>{r.title}</span>
                  <span className="m-kbd">{r.keys}</span>
                </div>
              ))}
            </section>
          ))}
        </div>
        <p className="dialog-note">
          Press <span className="m-kbd">?</span> any time for this list, and <span className="m-kbd">Ctrl K</span> to find
          any command by name.
        </p>
        <div className="modal-buttons">
          <button type="button" className="m-btn primary" data-autofocus onClick={close}>
            Close
          </button>
        </div>
      </div>
    </Modal>
  );
}
