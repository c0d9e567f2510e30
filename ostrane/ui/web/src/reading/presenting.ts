// Full-screen presentation of the active document.
import { isDesktop, setFullscreen } from '../base/bridge';
import { activeDoc, setState } from '../base/store';

export async function startPresenting(): Promise<void> {
  if (!activeDoc()) return;
  setState({ presenting: true });
  if (isDesktop) await setFullscreen(true).catch(() => {});
}

export async function stopPresenting(): Promise<void> {
  setState({ presenting: false });
  if (isDesktop) await setFullscreen(false).catch(() => {});
}
