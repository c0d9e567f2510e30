// The "place a picture" dialog: only the system's file chooser, opened at
// once; the chosen picture then waits for its click on the sheet.
import { useEffect, useRef } from 'react';
import { setState } from '../store';
import { pendImage } from './signing';

const close = () => setState({ dialog: null });

export function ImagePicker() {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const el = input.current;
    if (!el) return;
    let chosen = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // The chooser gives no word when it closes empty, except its cancel event
    // where there is one; a regained focus without a file within 500 ms means the same.
    const onFocus = () => {
      timer = setTimeout(() => !chosen && close(), 500);
    };
    const onCancel = () => close();
    const onChange = () => {
      chosen = true;
      const file = el.files?.[0];
      if (file) void pendImage(file).then((ok) => !ok && close());
      else close();
    };
    el.addEventListener('cancel', onCancel);
    el.addEventListener('change', onChange);
    window.addEventListener('focus', onFocus);
    try {
      el.click();
    } catch {
      close();
    }
    return () => {
      clearTimeout(timer);
      el.removeEventListener('cancel', onCancel);
      el.removeEventListener('change', onChange);
      window.removeEventListener('focus', onFocus);
    };
  }, []);
  return (
    <input
      ref={input}
      type="file"
      hidden
      data-testid="image-picker"
      accept="image/png,image/jpeg,image/webp,image/gif,image/bmp,.png,.jpg,.jpeg,.webp,.gif,.bmp"
    />
  );
}
