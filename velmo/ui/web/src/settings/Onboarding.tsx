// The drawing app's own steps (name and units); the editor's tour has other steps and shares only the buttons.
// The first-start guide: four short steps that ask for the user's name, units
// and look. Its choices of units and theme apply at once; the name is kept
// when the guide is finished or skipped.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { persist, setSetting } from '../actions';
import { AppMark, Icon, type IconName } from '../ContextMenu';
import { Modal } from '../Prompts';
import { getState, setState, useStore, type Theme } from '../store';
import { setTheme } from '../theme';
import { GuideButtons } from './GuideButtons';
import { commitAuthor } from './SettingsDialog';
import './settings.css';

const STEPS = ['Welcome to Velmo', 'Your drawings stay here', 'You and your units', 'Choose a look'];

/** Closes the guide, notes that it was seen, and keeps a typed name. */
export function finishGuide(typedName: string): void {
  setState({ onboarding: false });
  persist({ onboarded: 1 });
  commitAuthor(typedName);
}

async function chooseUnits(metric: boolean): Promise<void> {
  await setSetting('lengthUnit', metric ? 'mm' : 'ftIn');
  await setSetting('areaUnit', metric ? 'm2' : 'ft2');
}

const isMetric = (unit: string) => unit === 'mm' || unit === 'm' || unit === 'cm';

function BigChoice({ label, note, icon, checked, onChoose }: { label: string; note?: string; icon?: IconName; checked: boolean; onChoose: () => void }) {
  return (
    <button type="button" role="radio" aria-checked={checked} className="big-choice" onClick={onChoose}>
      {icon && <Icon name={icon} size={22} />}
      <span className="big-choice-label">{label}</span>
      {note && <span className="dialog-note">{note}</span>}
    </button>
  );
}

function GuideLine({ icon, children }: { icon: IconName; children: ReactNode }) {
  return (
    <div className="guide-line">
      <span className="guide-icon">
        <Icon name={icon} size={18} />
      </span>
      <span>{children}</span>
    </div>
  );
}

export function OnboardingHost() {
  const open = useStore((s) => s.onboarding);
  return open ? <Onboarding /> : null;
}

function Onboarding() {
  const [step, setStep] = useState(0);
  const [name, setName] = useState(() => getState().settings.author);
  const lengthUnit = useStore((s) => s.settings.lengthUnit);
  const theme = useStore((s) => s.theme);
  const winW = useStore((s) => s.winW);
  const last = step === STEPS.length - 1;
  const metric = isMetric(lengthUnit);
  const primary = useRef<HTMLButtonElement>(null);
  // "Next" (and at the end "Start reviewing") has the focus on every step.
  useEffect(() => primary.current?.focus(), [step]);

  const THEMES: { value: Theme; label: string; icon: IconName }[] = [
    { value: 'light', label: 'Light', icon: 'sun' },
    { value: 'dark', label: 'Dark', icon: 'moon' },
    { value: 'system', label: 'Match system', icon: 'screen' },
  ];

  // The guide has no way out but finishing it: Escape and presses beside it do nothing.
  const stay = () => {};
  return (
    <Modal title={STEPS[step]} onClose={stay} onOutside={stay}>
      <div className="guide">
        {winW >= 640 && (
          <div className="guide-steps">
            <span className="guide-mark">
              <AppMark size={40} />
            </span>
            <ol>
              {STEPS.map((title, i) => (
                <li key={title} className={i === step ? 'current' : i < step ? 'done' : 'later'}>
                  <span className="guide-dot">{i < step ? <Icon name="check" size={12} /> : i + 1}</span>
                  {title}
                </li>
              ))}
            </ol>
            <span className="guide-foot">Velmo · setup</span>
          </div>
        )}
        <div className="guide-body">
          <div className="guide-count">{`STEP ${step + 1} OF ${STEPS.length}`}</div>
          <h2 className="guide-title">{STEPS[step]}</h2>
          <div className="guide-text">
            {step === 0 && (
              <>
                <p>Clear plans. Clear next steps.</p>
                <p className="dialog-note">
                  Mark up drawings, measure from them and see what changed between revisions, in a fast app that keeps
                  your files on this computer.
                </p>
              </>
            )}
            {step === 1 && (
              <>
                <GuideLine icon="shield">Everything happens on this computer. Nothing is uploaded.</GuideLine>
                <GuideLine icon="lock">No account, no tracking, no telemetry.</GuideLine>
                <GuideLine icon="sheet">Markups are saved inside the PDF, so anyone with a PDF app sees them.</GuideLine>
              </>
            )}
            {step === 2 && (
              <>
                <label className="settings-section">
                  <span className="settings-heading">Your name on markups</span>
                  <input
                    className="m-input"
                    aria-label="Your name"
                    placeholder="Alex Morgan"
                    value={name}
                    onChange={(e) => setName(e.target.value)}
                  />
                </label>
                <div className="settings-heading">Measure in</div>
                <div className="big-choices" role="radiogroup" aria-label="Units">
                  <BigChoice label="Metric" note="mm and m²" checked={metric} onChoose={() => void chooseUnits(true).catch(() => {})} />
                  <BigChoice label="Imperial" note="ft-in and ft²" checked={!metric} onChoose={() => void chooseUnits(false).catch(() => {})} />
                </div>
              </>
            )}
            {step === 3 && (
              <div className="big-choices" role="radiogroup" aria-label="Theme">
                {THEMES.map((t) => (
                  <BigChoice key={t.value} label={t.label} icon={t.icon} checked={theme === t.value} onChoose={() => setTheme(t.value)} />
                ))}
              </div>
            )}
          </div>
          <GuideButtons
            step={step}
            last={last}
            finishLabel="Start reviewing"
            onStep={setStep}
            onFinish={() => finishGuide(name)}
            nextRef={primary}
            className="guide-buttons"
            skipClass="m-btn guide-skip"
            fillClass="toolbar-fill"
          />
        </div>
      </div>
    </Modal>
  );
}
