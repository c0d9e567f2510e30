// The members of a program's store that its window-wide pieces read alike in
// both programs: the file being opened, the password and close questions, the
// toasts, the first-start guide, recent files, a drag over the window and
// which dialog is open.

export type ToastKind = 'error' | 'success' | 'info';

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  id: number;
  kind: ToastKind;
  title: string;
  body?: string;
  action?: ToastAction;
}

export interface WindowState {
  opening: string | null;
  password: { path: string; retry: boolean } | null;
  toasts: Toast[];
  onboarding: boolean;
  recent: string[];
  dragging: boolean;
  closing: { doc: number; quit: boolean } | null;
  dialog: string | null;
}

export const initialWindowState = (): WindowState => ({
  opening: null,
  password: null,
  toasts: [],
  onboarding: false,
  recent: [],
  dragging: false,
  closing: null,
  dialog: null,
});
