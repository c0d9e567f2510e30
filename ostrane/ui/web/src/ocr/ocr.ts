// Recognising the text of scanned pages: the chosen pages are read one after
// another, and only a run that finishes adds the invisible text layer, in one
// undoable step. A stop lets the page being read finish and sends nothing.
import { editDoc, errText, invoke } from '../base/bridge';
import { applyState, plural, undoAction } from '../base/actions';
import { showToast } from '../base/store';

export interface OcrWord {
  text: string;
  rect: [number, number, number, number];
}
export interface OcrLanguage {
  tag: string;
  name: string;
}
export interface OcrProgress {
  done: number;
  total: number;
}
interface PageReading {
  words: OcrWord[];
  hardToRead: boolean;
}

export type OcrOutcome =
  | { kind: 'stopped' }
  | { kind: 'failed'; text: string }
  | { kind: 'nothing'; skipped: number }
  | { kind: 'found'; pages: { uid: number; words: OcrWord[] }[]; hard: number };

/** The option whose name the "already have text" message repeats. */
export const SKIP_OPTION = 'Skip pages that already have text';

/** The first language of the interface's language (English when none), else the first. */
export function defaultLanguage(langs: OcrLanguage[], uiLanguage: string): string | null {
  const prefix = (uiLanguage || 'en').slice(0, 2).toLowerCase();
  return (langs.find((l) => l.tag.toLowerCase().startsWith(prefix)) ?? langs[0])?.tag ?? null;
}

/** Reads the pages in order; `stopped` is asked before each page. */
export async function readPages(
  doc: number,
  uids: number[],
  lang: string | null,
  skipIfText: boolean,
  stopped: () => boolean,
  progress: (p: OcrProgress) => void,
): Promise<OcrOutcome> {
  const pages: { uid: number; words: OcrWord[] }[] = [];
  let skipped = 0;
  let hard = 0;
  for (let i = 0; i < uids.length; i++) {
    if (stopped()) return { kind: 'stopped' };
    progress({ done: i, total: uids.length });
    let read: PageReading | null;
    try {
      read = await invoke<PageReading | null>('ocr_page', { doc, uid: uids[i], lang, skipIfText });
    } catch (e) {
      return { kind: 'failed', text: errText(e) };
    }
    if (read === null) skipped++;
    else if (read.words.length) {
      pages.push({ uid: uids[i], words: read.words });
      if (read.hardToRead) hard++;
    }
  }
  if (stopped()) return { kind: 'stopped' };
  progress({ done: uids.length, total: uids.length });
  return pages.length ? { kind: 'found', pages, hard } : { kind: 'nothing', skipped };
}

export const progressText = (p: OcrProgress): string => `Reading page ${Math.min(p.done + 1, p.total)} of ${p.total}…`;
export const progressPercent = (p: OcrProgress): number => (p.total ? Math.round((p.done / p.total) * 100) : 0);

/** The closing sentence of the success message. */
export function hardSentence(hard: number, pages: number): string {
  if (!hard) return 'You can now search, select and copy them.';
  const who = pages === 1 ? 'the scan looks' : hard === pages ? 'these scans look' : `${hard} of the pages look`;
  return `Recognised, but ${who} hard to read; check the text or rescan at 300 dpi.`;
}

/** Tells the outcome; found words become the document's text layer. */
export async function finishOcr(doc: number, outcome: OcrOutcome): Promise<void> {
  switch (outcome.kind) {
    case 'stopped':
      showToast('info', 'Text recognition cancelled', 'Nothing was changed.');
      return;
    case 'failed':
      showToast('error', 'Text recognition stopped', outcome.text);
      return;
    case 'nothing':
      if (outcome.skipped) showToast('info', 'Those pages already have text', `Untick "${SKIP_OPTION.toLowerCase()}" to read them anyway.`);
      else showToast('info', 'No text found', 'The pages may be blank or too faint to read.');
      return;
    case 'found': {
      const words = outcome.pages.reduce((n, p) => n + p.words.length, 0);
      try {
        applyState(await editDoc(doc, { kind: 'addOcrText', pages: outcome.pages }));
      } catch (e) {
        showToast('error', 'Text recognition stopped', errText(e));
        return;
      }
      showToast(
        'success',
        `Text recognised on ${plural(outcome.pages.length, 'page')}`,
        `${words} words. ${hardSentence(outcome.hard, outcome.pages.length)}`,
        undoAction(),
      );
    }
  }
}
