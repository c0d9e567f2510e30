// The settings dialog: the name on markups, the theme, what the mouse wheel
// does and (in builds that update themselves) the automatic update checks.
import { useRef, useState, type ReactNode } from 'react';
import { setSetting } from '../actions';
import { Modal } from '../Prompts';
import { getState, setState, useStore, type Theme } from '../store';
import { setTheme } from '../theme';
import { checkForUpdatesNow, restartToUpdate } from './updates';
import './settings.css';

/** Saves a name that is not blank and differs from the stored one. */
export function commitAuthor(typed: string): void {
  const name = typed.trim();
  if (name && name !== getState().settings.author) void setSetting('author', name).catch(() => {});
}

interface Choice<T extends string> {
  value: T;
  label: string;
}

export function Segmented<T extends string>({
  label,
  value,
  choices,
  onChoose,
}: {
  label: string;
  value: T;
  choices: Choice<T>[];
  onChoose: (v: T) => void;
}) {
  return (
    <div className="segmented" role="radiogroup" aria-label={label}>
      {choices.map((c) => (
        <button
          key={c.value}
          type="button"
          role="radio"
          aria-checked={value === c.value}
          className="segment"
          onClick={() => onChoose(c.value)}
        >
          {c.label}
        </button>
      ))}
    </div>
  );
}

const THEMES: Choice<Theme>[] = [
  { value: 'system', label: 'Match system' },
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

const WHEEL: Choice<'zoom' | 'scroll'>[] = [
  { value: 'zoom', label: 'Zooms' },
  { value: 'scroll', label: 'Scrolls' },
];

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="settings-section">
      <div className="settings-heading">{title}</div>
      {children}
    </div>
  );
}

export function SettingsDialogHost() {
  const open = useStore((s) => s.dialog === 'settings');
  return open ? <SettingsDialog /> : null;
}

function SettingsDialog() {
  const author = useStore((s) => s.settings.author);
  const theme = useStore((s) => s.theme);
  const wheel = useStore((s) => s.settings.wheel);
  const checkUpdates = useStore((s) => s.settings.checkUpdates);
  const build = useStore((s) => s.build);
  const update = useStore((s) => s.update);
  const [name, setName] = useState(author);
  const [checking, setChecking] = useState(false);
  const typed = useRef(name);
  typed.current = name;

  const close = () => {
    commitAuthor(typed.current);
    setState({ dialog: null });
  };

  const checkNow = async () => {
    setChecking(true);
    await checkForUpdatesNow();
    setChecking(false);
  };

  return (
    <Modal title="Settings" onClose={close}>
      <div className="settings">
        <h2 className="modal-title">Settings</h2>
        <label className="settings-section">
          <span className="settings-heading">Your name on markups</span>
          <input className="m-input" value={name} onChange={(e) => setName(e.target.value)} onBlur={() => commitAuthor(name)} />
        </label>
        <Section title="Theme">
          <Segmented label="Theme" value={theme} choices={THEMES} onChoose={setTheme} />
        </Section>
        <Section title="Mouse wheel">
          <Segmented
            label="Mouse wheel"
            value={wheel}
            choices={WHEEL}
            onChoose={(v) => void setSetting('wheel', v).catch(() => {})}
          />
        </Section>
        {build?.updates && (
          <div className="settings-section settings-updates">
            <div className="settings-heading">Updates</div>
            <label className="settings-check">
              <input
                type="checkbox"
                checked={checkUpdates}
                aria-describedby="update-note"
                onChange={(e) => void setSetting('checkUpdates', e.target.checked).catch(() => {})}
              />
              Check for updates
            </label>
            <p id="update-note" className="dialog-note">
              Once a day Velmo asks its maker's web site whether a newer version exists. It sends nothing about you or
              your drawings. An update installs only when you choose Restart to update.
            </p>
            <div className="settings-row">
              {update ? (
                <button type="button" className="m-btn primary sm" onClick={() => void restartToUpdate()}>
                  {`Restart to update to ${update.version}`}
                </button>
              ) : (
                <button type="button" className="m-btn sm" disabled={checking} onClick={() => void checkNow()}>
                  {checking ? 'Checking…' : 'Check now'}
                </button>
              )}
              <span className="dialog-note">{`Version ${build.version}`}</span>
            </div>
          </div>
        )}
        <p className="dialog-note">
          Your drawings never leave this computer.
          {build?.updates && ' Velmo goes online only to check for updates.'}
        </p>
        <div className="modal-buttons">
          <button type="button" className="m-btn primary" data-autofocus onClick={close}>
            Done
          </button>
        </div>
      </div>
    </Modal>
  );
}
