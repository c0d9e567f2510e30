// The drawing app's "Customise this menu…" dialog, on its own menu host.
import { menuHost } from '../menuHost';
import { CustomiseMenuHost } from './CustomiseMenu';

export function CustomiseDialogHost() {
  return <CustomiseMenuHost host={menuHost} />;
}
