// The editor's own steps and look (no name or units to ask); the buttons under them are the drawing app's.
// The welcome tour on the first start: four short steps, the last of which
// chooses the look. Finishing or skipping it is remembered.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Icon, type IconName } from './base/Icon';
import { Modal } from '@velmo/Modal';
import { GuideButtons } from '@velmo/settings/GuideButtons';
import { invoke, isDesktop } from './base/bridge';
import { persist, setTheme } from './base/prefs';
import { setState, showToast, useStore, type Theme } from './base/store';
import { errText } from './base/bridge';

export const STEPS = ['Welcome to Ostrane', 'Your files stay here', 'Open PDFs with Ostrane', 'Choose a look'];

export function finishOnboarding(): void {
  setState({ onboarding: false });
  persist({ onboarded: 1 });
}

const LOOKS: { value: Theme; label: string; icon: IconName }[] = [
  { value: 'light', label: 'Light', icon: 'sun' },
  { value: 'dark', label: 'Dark', icon: 'moon' },
  { value: 'system', label: 'Match system', icon: 'system' },
];

function Line({ icon, children }: { icon: IconName; children: ReactNode }) {
  return (
    <div className="line flex gap-2 items-center my-2">
      <Icon name={icon} size={18} />
      <span>{children}</span>
    </div>
  );
}

export function Onboarding() {
  const open = useStore((s) => s.onboarding);
  return open ? <Tour /> : null;
}

function Tour() {
  const [step, setStep] = useState(0);
  const theme = useStore((s) => s.theme);
  const last = step === STEPS.length - 1;
  const next = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    next.current?.focus();
  }, [step]);
  // Only its own buttons end the tour.
  const stay = () => {};
  return (
    <Modal title={STEPS[step]} onClose={stay} onOutside={stay}>
      <div className="onboarding-frame flex">
        <div className="band w-[220px] flex-none bg-blue-fill text-white p-6 flex flex-col gap-2.5 max-[900px]:hidden">
          <img src="./favicon.svg" width={40} height={40} alt="" />
          <ol className="list-none mt-4 mx-0 mb-0 p-0 flex flex-col gap-2 text-[13px]">
            {STEPS.map((title, i) => (
              <li key={title} className={i < step ? 'done opacity-80' : undefined} aria-current={i === step ? 'step' : undefined}>
                {i < step ? '✓ ' : `${i + 1}. `}
                {title}
              </li>
            ))}
          </ol>
          <span className="grow flex-1" />
          <span>Ostrane · setup</span>
        </div>
        <div className="body flex-1 p-7 flex flex-col min-h-[360px]">
          <div className="step-count text-[12px] tracking-[0.08em] text-muted">{`STEP ${step + 1} OF ${STEPS.length}`}</div>
          <h2 className="modal-title">{STEPS[step]}</h2>
          <div className="grow flex-1">
            {step === 0 && (
              <>
                <p>Every PDF. A little easier.</p>
                <p>Read, search and organise documents in a fast, quiet app. A short setup and you're in.</p>
              </>
            )}
            {step === 1 && (
              <>
                <Line icon="shield">Everything happens on this computer. Nothing is uploaded.</Line>
                <Line icon="lock">No account, no tracking, no telemetry.</Line>
              </>
            )}
            {step === 2 && (
              <>
                <p>Your system asks you to choose the default app yourself. Pick Ostrane for .pdf in the settings page.</p>
                <button
                  type="button"
                  className="m-btn"
                  onClick={() => {
                    if (isDesktop) invoke('open_default_apps').catch((e) => showToast('error', "That didn't work", errText(e)));
                  }}
                >
                  Open your system's default apps
                </button>
              </>
            )}
            {step === 3 && (
              <div className="looks grid grid-cols-3 gap-2.5 mt-3" role="radiogroup" aria-label="Theme">
                {LOOKS.map((look) => (
                  <button
                    key={look.value}
                    type="button"
                    role="radio"
                    aria-checked={theme === look.value}
                    className="m-btn big"
                    onClick={() => setTheme(look.value)}
                  >
                    <Icon name={look.icon} size={20} />
                    {look.label}
                  </button>
                ))}
              </div>
            )}
          </div>
          <GuideButtons
            step={step}
            last={last}
            finishLabel="Start using Ostrane"
            onStep={setStep}
            onFinish={finishOnboarding}
            nextRef={next}
            className="nav flex gap-2 items-center"
            skipClass="m-btn"
            fillClass="grow flex-1"
          />
        </div>
      </div>
    </Modal>
  );
}
