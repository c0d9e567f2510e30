// Recognising the text of scanned sheets: the chosen sheets are read in order, several at
// once, and only a run that finishes adds the text layer, in one history step.
import * as engine from './engine';
import { applyDelta, undo } from './saving';
import { toast } from './store';

export interface OcrProgress {
  done: number;
  total: number;
}

export type OcrOutcome =
  | { kind: 'stopped' }
  | { kind: 'failed'; text: string }
  | { kind: 'nothing'; skipped: number }
  | { kind: 'found'; pages: { uid: number; words: engine.OcrWord[] }[] };

/** The option whose name the "already have text" message repeats. */
export const SKIP_OPTION = 'Skip sheets that already have text';

let lastLanguage: string | null = null;

/** The language offered first: the last one used, else one of the interface language, else the first. */
export function defaultLanguage(langs: engine.OcrLanguage[], uiLanguage: string): string | null {
  if (lastLanguage && langs.some((l) => l.tag === lastLanguage)) return lastLanguage;
  const prefix = (uiLanguage || 'en').slice(0, 2).toLowerCase();
  return (langs.find((l) => l.tag.toLowerCase().startsWith(prefix)) ?? langs[0])?.tag ?? null;
}

export const rememberLanguage = (tag: string | null): void => {
  lastLanguage = tag;
};

/** How many sheets are read at once: the back end recognises each on its own core. */
export const readAhead = (): number => Math.max(1, Math.min(8, globalThis.navigator?.hardwareConcurrency ?? 1));

type SheetReading = { words: engine.OcrWord[] | null } | { error: string };

const readSheet = (docId: number, uid: number, lang: string | null, skipIfText: boolean): Promise<SheetReading> =>
  engine.ocrPage(docId, uid, lang, skipIfText).then(
    (words) => ({ words }),
    (e: unknown) => ({ error: engine.errText(e) }),
  );

/**
 * Reads the sheets in order, up to `window` of them at once so every core has a sheet; the
 * readings are taken in sheet order. `stopped` is asked before each sheet is started and before
 * each reading is taken: once it answers true no sheet is started and what was read is dropped.
 */
export async function readSheets(
  docId: number,
  uids: number[],
  lang: string | null,
  skipIfText: boolean,
  stopped: () => boolean,
  progress: (p: OcrProgress) => void,
  window: number = readAhead(),
): Promise<OcrOutcome> {
  const pages: { uid: number; words: engine.OcrWord[] }[] = [];
  const reading: Promise<SheetReading>[] = [];
  let skipped = 0;
  // Starts sheets up to `window` ahead of the one taken next; false once stopped.
  const startUpTo = (next: number): boolean => {
    while (reading.length < uids.length && reading.length < next + window) {
      if (stopped()) return false;
      reading.push(readSheet(docId, uids[reading.length], lang, skipIfText));
    }
    return true;
  };
  for (let i = 0; i < uids.length; i++) {
    if (stopped() || !startUpTo(i)) return { kind: 'stopped' };
    progress({ done: i, total: uids.length });
    const read = await reading[i];
    if ('error' in read) return { kind: 'failed', text: read.error };
    if (read.words === null) skipped++;
    else if (read.words.length) pages.push({ uid: uids[i], words: read.words });
  }
  if (stopped()) return { kind: 'stopped' };
  progress({ done: uids.length, total: uids.length });
  return pages.length ? { kind: 'found', pages } : { kind: 'nothing', skipped };
}

export const progressText = (p: OcrProgress): string =>
  `Reading sheet ${Math.min(p.done + 1, p.total)} of ${p.total}…`;

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** Tells the outcome, and for found words adds the text layer. */
export async function finishOcr(docId: number, outcome: OcrOutcome): Promise<void> {
  switch (outcome.kind) {
    case 'stopped':
      toast('info', 'Text recognition stopped', 'Nothing was changed.');
      return;
    case 'failed':
      toast('error', 'Text recognition stopped', outcome.text);
      return;
    case 'nothing':
      if (outcome.skipped) toast('info', 'Those sheets already have text', `Untick "${SKIP_OPTION}" to read them anyway.`);
      else toast('info', 'No text found', 'The sheets may be blank, or the writing too small or faint to read.');
      return;
    case 'found': {
      const words = outcome.pages.reduce((n, p) => n + p.words.length, 0);
      const added = await addTextLayer(docId, outcome.pages);
      if (added)
        toast(
          'success',
          `Text recognised on ${plural(outcome.pages.length, 'sheet')}`,
          `${words} words. Find them, copy them, and highlight, strike or underline them.`,
          { label: 'Undo', run: () => void undo() },
        );
    }
  }
}

async function addTextLayer(docId: number, pages: { uid: number; words: engine.OcrWord[] }[]): Promise<boolean> {
  try {
    applyDelta(docId, await engine.editPages(docId, { kind: 'addOcrText', pages }));
    return true;
  } catch (e) {
    toast('error', 'Text recognition stopped', engine.errText(e));
    return false;
  }
}
