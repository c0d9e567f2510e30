// The buttons under each step of the first-start guide in both programs: "Skip
// setup", then Back (after the first step) and Next, which on the last step
// finishes with the program's own label. Next holds the focus.
import type { Ref } from 'react';

export interface GuideButtonsProps {
  step: number;
  last: boolean;
  finishLabel: string;
  onStep: (step: number) => void;
  onFinish: () => void;
  nextRef: Ref<HTMLButtonElement>;
  className: string;
  skipClass: string;
  fillClass: string;
}

export function GuideButtons({ step, last, finishLabel, onStep, onFinish, nextRef, className, skipClass, fillClass }: GuideButtonsProps) {
  return (
    <div className={className}>
      <button type="button" className={skipClass} onClick={onFinish}>
        Skip setup
      </button>
      <span className={fillClass} />
      {step > 0 && (
        <button type="button" className="m-btn" onClick={() => onStep(step - 1)}>
          Back
        </button>
      )}
      <button type="button" className="m-btn primary big" data-autofocus ref={nextRef} onClick={() => (last ? onFinish() : onStep(step + 1))}>
        {last ? finishLabel : 'Next'}
      </button>
    </div>
  );
}
