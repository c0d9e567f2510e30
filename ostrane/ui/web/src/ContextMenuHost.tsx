// Draws the open right-click menu, without the items the user hid for its
// kind, and the dialog that chooses them.
import { ContextMenu } from '@velmo/ContextMenu';
import { CustomiseMenuHost } from '@velmo/menus/CustomiseMenu';
import { visibleItems } from '@velmo/menus/visibleItems';
import { menuHost, useMenu } from './base/menus';

export function ContextMenuHost() {
  const menu = useMenu((m) => m.menu);
  const hidden = useMenu((m) => (menu ? m.hidden[menu.kind] : undefined));
  return (
    <>
      {menu && (
        <ContextMenu
          key={`${menu.kind}-${menu.x}-${menu.y}`}
          x={menu.x}
          y={menu.y}
          label={menu.label}
          title={menu.label}
          items={visibleItems(menu.items, hidden ?? [])}
          onClose={menuHost.closeMenu}
          onCustomise={() => menuHost.openCustomise({ kind: menu.kind, title: menu.label, items: menu.items })}
        />
      )}
      <CustomiseMenuHost host={menuHost} />
    </>
  );
}
