// The signing dialogs, shown while the store's dialog holds their id.
import { useStore } from '../store';
import { ImagePicker } from './ImagePicker';
import { SignDialog } from './SignDialog';

export function SigningDialogs() {
  const dialog = useStore((s) => s.dialog);
  if (dialog === 'sign') return <SignDialog />;
  if (dialog === 'image') return <ImagePicker />;
  return null;
}
