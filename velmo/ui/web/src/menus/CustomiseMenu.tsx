// "Customise this menu…": a tick for every item of a right-click menu that
// can be hidden; saving stores the unticked ones for that kind of menu.
// Both apps show it for their own menu host.
import { useState } from 'react';
import { Icon } from '../ContextMenu';
import type { MenuHost } from '../menuHostCore';
import { Modal } from '../Modal';
import { customiseRows } from './visibleItems';

export function CustomiseMenuHost({ host }: { host: MenuHost }) {
  const c = host.useMenu((m) => m.customising);
  if (!c) return null;
  return <CustomiseDialog key={c.kind} host={host} kind={c.kind} title={c.title} items={c.items} />;
}

interface DialogProps {
  host: MenuHost;
  kind: string;
  title: string;
  items: Parameters<typeof customiseRows>[0];
}

function CustomiseDialog({ host, kind, title, items }: DialogProps) {
  const { closeCustomise, hiddenOf, saveHidden } = host;
  const rows = customiseRows(items);
  const ids = rows.filter((r) => r.kind === 'item').map((r) => r.id);
  const [hidden, setHidden] = useState<Set<string>>(() => new Set(hiddenOf(kind).filter((id) => ids.includes(id))));
  const [busy, setBusy] = useState(false);

  const toggle = (id: string, shown: boolean) =>
    setHidden((h) => {
      const next = new Set(h);
      if (shown) next.delete(id);
      else next.add(id);
      return next;
    });

  const onSave = async () => {
    setBusy(true);
    // A failed write keeps the dialog open; the new list is in use anyway.
    if (await saveHidden(kind, ids.filter((id) => hidden.has(id)))) closeCustomise();
    else setBusy(false);
  };

  return (
    <Modal title={`Customise ${title}`} onClose={closeCustomise}>
      <div className="customise">
        <h2 className="modal-title">Customise menu</h2>
        <p className="dialog-note">{`Choose what shows when you right-click ${title.toLowerCase()}.`}</p>
        <div className="customise-list scroll-thin">
          {rows.map((r) => {
            if (r.kind === 'heading')
              return (
                <div key={`h-${r.id}`} className="customise-heading">
                  {r.icon && <Icon name={r.icon} size={16} />}
                  {r.label}
                </div>
              );
            return (
              <label key={r.id} className={r.inSubmenu ? 'customise-sub' : undefined}>
                <input type="checkbox" checked={!hidden.has(r.id)} onChange={(e) => toggle(r.id, e.target.checked)} />
                {r.icon ? <Icon name={r.icon} size={16} /> : <span className="ctx-icon-space" aria-hidden />}
                {r.label}
              </label>
            );
          })}
        </div>
        <div className="modal-buttons">
          <button type="button" className="m-btn push-left" onClick={() => setHidden(new Set())}>
            Show all
          </button>
          <button type="button" className="m-btn" onClick={closeCustomise}>
            Cancel
          </button>
          <button type="button" className="m-btn primary" disabled={busy} onClick={() => void onSave()} data-autofocus>
            Save
          </button>
        </div>
      </div>
    </Modal>
  );
}
