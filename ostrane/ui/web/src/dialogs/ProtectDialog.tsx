// Password protection: a password to open the file, restrictions with a
// permissions password, or both. Nothing is written until the next save.
import { useState } from 'react';
import { edit } from '../base/actions';
import { DocDialogFrame, closeDialog } from './DocDialogFrame';
import { showToast, type Doc } from '../base/store';
import { NOTE, PROBLEM, CHOICE, FIELDS } from './docDialogLook';

export const PERMISSIONS = [
  ['allowPrint', 'Allow printing'],
  ['allowCopy', 'Allow copying text and images'],
  ['allowComments', 'Allow comments'],
  ['allowForms', 'Allow filling in forms'],
  ['allowEdit', 'Allow other changes'],
] as const;

export type Permission = (typeof PERMISSIONS)[number][0];

export interface ProtectForm {
  requireOpen: boolean;
  password: string;
  confirm: string;
  restrict: boolean;
  ownerPassword: string;
  allow: Record<Permission, boolean>;
}

const DEFAULT_ALLOW: Record<Permission, boolean> = {
  allowPrint: true,
  allowCopy: true,
  allowEdit: false,
  allowComments: true,
  allowForms: true,
};

/**
 * The document's pending protection. The back end never hands the passwords
 * back: it says whether each one is set.
 */
interface PendingSecurity {
  kind?: string;
  value?: Partial<Record<Permission, boolean>> & {
    userPassword?: string;
    ownerPassword?: string;
    userPasswordSet?: boolean;
    ownerPasswordSet?: boolean;
  };
}

const isSet = (given: boolean | undefined, password: string | undefined, unsaid: boolean) =>
  typeof given === 'boolean' ? given : password === undefined ? unsaid : password !== '';

/** Whether the pending protection has passwords the form cannot show. */
function passwordsPending(security: unknown): boolean {
  const value = (security as PendingSecurity | null)?.value;
  return (security as PendingSecurity | null)?.kind === 'set' && (value?.userPasswordSet === true || value?.ownerPasswordSet === true);
}

/** The form as the document's pending protection fills it. */
export function formFromSecurity(security: unknown): ProtectForm {
  const plan = (security ?? {}) as PendingSecurity;
  const fresh = { requireOpen: true, password: '', confirm: '', restrict: false, ownerPassword: '', allow: { ...DEFAULT_ALLOW } };
  if (plan.kind !== 'set') return fresh;
  const value = plan.value;
  const allow = { ...DEFAULT_ALLOW };
  for (const [key] of PERMISSIONS) if (typeof value?.[key] === 'boolean') allow[key] = value[key] as boolean;
  return {
    ...fresh,
    requireOpen: isSet(value?.userPasswordSet, value?.userPassword, true),
    restrict: isSet(value?.ownerPasswordSet, value?.ownerPassword, false),
    allow,
  };
}

const length = (text: string) => [...text].length;

/** The first rule the form breaks, or null when it may be applied. */
export function protectProblem(f: ProtectForm): string | null {
  if (!f.requireOpen && !f.restrict) return 'Choose at least one kind of protection.';
  if (f.requireOpen && length(f.password) < 6) return 'Use at least 6 characters for the open password.';
  if (f.requireOpen && f.password !== f.confirm) return "The passwords don't match.";
  if (f.restrict && length(f.ownerPassword) < 6) return 'Use at least 6 characters for the permissions password.';
  if (f.requireOpen && f.restrict && f.ownerPassword === f.password) return 'Use a different permissions password from the open password.';
  return null;
}

/** The protection the form asks for, as the setSecurity edit carries it. */
export function planOf(f: ProtectForm) {
  const allow = f.restrict ? f.allow : { allowPrint: true, allowCopy: true, allowEdit: true, allowComments: true, allowForms: true };
  return {
    kind: 'set',
    value: {
      userPassword: f.requireOpen ? f.password : '',
      ownerPassword: f.restrict ? f.ownerPassword : '',
      allowPrint: allow.allowPrint,
      allowCopy: allow.allowCopy,
      allowEdit: allow.allowEdit,
      allowComments: allow.allowComments,
      allowForms: allow.allowForms,
    },
  };
}

function bannerText(doc: Doc): string | null {
  const kind = (doc.security as PendingSecurity | null)?.kind;
  if (kind === 'remove') return 'Protection will be removed when you save.';
  if (kind === 'set') return 'New protection will apply when you save.';
  return doc.encrypted ? 'This file is protected.' : null;
}

export function ProtectDialog({ doc }: { doc: Doc }) {
  const [form, setForm] = useState(() => formFromSecurity(doc.security));
  const change = (patch: Partial<ProtectForm>) => setForm((f) => ({ ...f, ...patch }));
  const problem = protectProblem(form);
  const typed = form.password !== '' || form.confirm !== '' || form.ownerPassword !== '';
  const banner = bannerText(doc);
  const removing = (doc.security as PendingSecurity | null)?.kind === 'remove';

  const removeProtection = async () => {
    if (!(await edit({ kind: 'setSecurity', plan: { kind: 'remove' } }, doc))) return;
    // Nothing is left to choose here: the form would offer a protection the save no longer applies.
    closeDialog();
    showToast('info', 'Protection will be removed', 'Save to write the file without a password.');
  };
  const protect = async () => {
    if (problem) return;
    if (!(await edit({ kind: 'setSecurity', plan: planOf(form) }, doc))) return;
    closeDialog();
    showToast('success', 'Protection set', 'It is applied when you save. Keep the password somewhere safe: it cannot be recovered.');
  };

  return (
    <DocDialogFrame title="Protect this PDF" name="protect">
      {banner && (
        <div className="banner flex gap-3 items-center justify-between my-2 px-3 py-2 rounded-lg bg-tint text-[13px]" role="status">
          <span>{banner}</span>
          {!removing && (
            <button type="button" className="m-btn" onClick={() => void removeProtection()}>
              Remove protection
            </button>
          )}
        </div>
      )}
      {passwordsPending(doc.security) && (
        <p className={NOTE} data-testid="passwords-pending">
          The passwords are set. To change this protection, type them again.
        </p>
      )}
      <label className={CHOICE}>
        <input type="checkbox" checked={form.requireOpen} onChange={(e) => change({ requireOpen: e.target.checked })} />
        <span>Require a password to open</span>
      </label>
      {form.requireOpen && (
        <div className={FIELDS}>
          <input className="m-input" type="password" aria-label="Password" placeholder="Password" data-autofocus
            value={form.password} onChange={(e) => change({ password: e.target.value })} />
          <input className="m-input" type="password" aria-label="Type it again" placeholder="Type it again"
            value={form.confirm} onChange={(e) => change({ confirm: e.target.value })} />
        </div>
      )}
      <label className={CHOICE}>
        <input type="checkbox" checked={form.restrict} onChange={(e) => change({ restrict: e.target.checked })} />
        <span>Restrict printing, copying and editing</span>
      </label>
      {form.restrict && (
        <div className={FIELDS}>
          <input className="m-input" type="password" aria-label="Permissions password" placeholder="Permissions password"
            value={form.ownerPassword} onChange={(e) => change({ ownerPassword: e.target.value })} />
          {PERMISSIONS.map(([key, label]) => (
            <label key={key} className={CHOICE}>
              <input type="checkbox" checked={form.allow[key]}
                onChange={(e) => change({ allow: { ...form.allow, [key]: e.target.checked } })} />
              <span>{label}</span>
            </label>
          ))}
        </div>
      )}
      <p className={NOTE}>AES-256 encryption. Restrictions are honoured by PDF apps that respect them; only the open password truly locks the file.</p>
      {problem && typed && <p className={PROBLEM} role="alert">{problem}</p>}
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={closeDialog}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" disabled={problem !== null} onClick={() => void protect()}>
          Protect
        </button>
      </div>
    </DocDialogFrame>
  );
}
