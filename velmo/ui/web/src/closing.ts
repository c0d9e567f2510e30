// Acting on the answer to "save before closing?": both programs close the same
// way and differ in how they save, quit and go on to the next tab in line.

export type SaveAnswer = 'cancel' | 'discard' | 'save';

export interface Closing {
  doc: number;
  quit: boolean;
}

export interface ClosingSteps {
  closing: () => Closing | null;
  /** Forgets the question (the store's `closing`). */
  clear: () => void;
  /** Before the question is forgotten on Cancel: the closes and the quit waiting behind it are dropped. */
  cancelled: () => void;
  save: (doc: number) => Promise<boolean>;
  /** Closes the document without asking again. */
  close: (doc: number) => void;
  quit: () => void | Promise<void>;
  /** Goes on to the next document waiting to be closed. */
  closeNext: () => void;
}

export async function answerClosing(answer: SaveAnswer, steps: ClosingSteps): Promise<void> {
  const closing = steps.closing();
  if (!closing) return;
  if (answer === 'cancel') {
    steps.cancelled();
    steps.clear();
    return;
  }
  if (answer === 'save' && !(await steps.save(closing.doc))) return;
  steps.clear();
  steps.close(closing.doc);
  if (closing.quit) await steps.quit();
  else steps.closeNext();
}
