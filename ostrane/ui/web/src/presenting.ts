// Full-screen presentation of the active document.
import { invoke, isDesktop } from './bridge';
import { activeDoc, setState } from './store';

export async function startPresenting(): Promise<void> {
  if (!activeDoc()) return;
  setState({ presenting: true });
  if (isDesktop) await invoke('plugin:window|set_fullscreen', { fullscreen: true }).catch(() => {});
}

export async function stopPresenting(): Promise<void> {
  setState({ presenting: false });
  if (isDesktop) await invoke('plugin:window|set_fullscreen', { fullscreen: false }).catch(() => {});
}
