// The two senders of document changes (markup commands and page edits), the
// merge of their replies, the wait for pending commands, undo, redo and history
// travel, and saving. The page never works out dirty state or undo labels: they
// come with every reply.
import * as engine from './engine';
import { errText, type Cmd, type Draft, type Edit, type Markup, type MarkupChange, type RedactionReport, type SaveResult } from './engine';
import { noteRecent, refreshFileFacts, repairAndOpen } from './opening';
import { featureReady } from './features';
import { openMenu, type MenuEntry } from './menuHost';
import { isDegenerate, type Geom } from './markup/geometry';
import { pathKey, replacePdfEnding } from './paths';
import { docById, getState, isNarrow, setState, toast, updateDoc, type DocState } from './store';
import { gotoPage } from './view';

// ---------------------------------------------------------------------------
// Pending commands and commit hooks

const pending = new Set<Promise<unknown>>();

/** Editors holding typed but unsent changes register a hook that sends them. */
export const commitHooks = new Set<() => unknown>();

export const commandsRunning = (): boolean => pending.size > 0;

function track<T>(p: Promise<T>): Promise<T> {
  pending.add(p);
  const done = () => pending.delete(p);
  p.then(done, done);
  return p;
}

/** Sends what editors still hold, then waits until every command sent has settled. */
export async function afterCommits(): Promise<void> {
  await Promise.allSettled([...commitHooks].map((hook) => hook()));
  while (pending.size) await Promise.allSettled([...pending]);
}

// ---------------------------------------------------------------------------
// Merging a reply

const markupId = (m: Markup) => m.id as number;

/**
 * The page's markups (ascending id) with a reply merged in: removed ids dropped,
 * changed records replacing those with their id, the others added at their place.
 * One pass over both lists, so a reply of thousands stays cheap.
 */
export function mergeMarkups(markups: readonly Markup[], changed: readonly Markup[], removed: readonly number[]): Markup[] {
  const gone = new Set(removed);
  // A record named twice counts once, as its later copy.
  const incoming = new Map<number, Markup>();
  for (const m of changed) incoming.set(markupId(m), m);
  const merged: Markup[] = [];
  for (const m of markups) {
    const id = markupId(m);
    const replacement = incoming.get(id);
    if (replacement) {
      merged.push(replacement);
      incoming.delete(id);
    } else if (!gone.has(id)) {
      merged.push(m);
    }
  }
  if (incoming.size === 0) return merged;
  const added = [...incoming.values()].sort((a, b) => markupId(a) - markupId(b));
  const out: Markup[] = [];
  let i = 0;
  for (const m of added) {
    while (i < merged.length && markupId(merged[i]) < markupId(m)) out.push(merged[i++]);
    out.push(m);
  }
  while (i < merged.length) out.push(merged[i++]);
  return out;
}

export function applyDelta(docId: number, change: MarkupChange): void {
  updateDoc(docId, (d) => {
    const removed = new Set(change.removed);
    const next: Partial<DocState> = {
      markups: mergeMarkups(d.markups, change.changed, change.removed),
      meta: change.meta,
      scales: change.scales,
      sel: removed.size ? d.sel.filter((id) => !removed.has(id)) : d.sel,
    };
    if (change.pages) Object.assign(next, pagesChange(d, change.pages));
    if (change.viewports) next.viewports = change.viewports;
    return next;
  });
  if (change.pages) {
    engine
      .outline(docId)
      .then((outline) => updateDoc(docId, { outline }))
      .catch(() => {});
    engine
      .listAttachments(docId)
      .then((attachments) => updateDoc(docId, { attachments }))
      .catch(() => {});
  }
}

function pagesChange(d: DocState, pages: DocState['pages']): Partial<DocState> {
  const oldPage = d.pages[d.page];
  const byUid = pages.findIndex((p) => p.uid === oldPage?.uid);
  const page = byUid >= 0 ? byUid : Math.min(d.page, pages.length - 1);
  const changed = pages.length !== d.pages.length || pages.some((p, i) => p.uid !== d.pages[i].uid || p.rev !== d.pages[i].rev);
  const keepView = page === d.page && pages[page]?.w === oldPage?.w && pages[page]?.h === oldPage?.h;
  const uids = new Set(pages.map((p) => p.uid));
  const next: Partial<DocState> = {
    pages,
    page,
    view: keepView ? d.view : null,
    pageSel: d.pageSel.filter((uid) => uids.has(uid)),
  };
  if (changed) {
    next.search = null;
    if (d.compare) next.compare = { ...d.compare, changes: null, text: null };
  }
  return next;
}

// ---------------------------------------------------------------------------
// Senders

const active = () => getState().active;

export async function cmd(command: Cmd, docId: number | null = active()): Promise<MarkupChange | null> {
  if (docId === null || !docById(docId)) return null;
  try {
    const change = await track(engine.markupCmd(docId, command));
    applyDelta(docId, change);
    return change;
  } catch (e) {
    toast('error', "That didn't work", errText(e));
    return null;
  }
}

export async function edit(change: Edit, docId: number | null = active()): Promise<boolean> {
  if (docId === null || !docById(docId)) return false;
  try {
    applyDelta(docId, await track(engine.editPages(docId, change)));
    return true;
  } catch (e) {
    toast('error', "That didn't work", errText(e));
    return false;
  }
}

export function setSelection(ids: number[]): void {
  const s = getState();
  if (s.active === null) return;
  updateDoc(s.active, { sel: ids });
  if (ids.length && !isNarrow(s)) setState({ panel: true });
}

/** A draft or reshape whose geometry draws nothing for its kind is never sent. */
const drawsNothing = (kind: unknown, geom: unknown): boolean =>
  typeof kind === 'string' && !!geom && typeof geom === 'object' && isDegenerate(kind, geom as Geom);

export async function addMarkups(drafts: Draft[], select = true): Promise<MarkupChange | null> {
  const fit = drafts.filter((d) => !drawsNothing(d.kind, d.geom));
  if (!fit.length) return null;
  const change = await cmd({ kind: 'add', drafts: fit });
  if (change && select) setSelection(change.created);
  return change;
}

export const updateMarkups = (ids: number[], patch: Record<string, unknown>, docId: number | null = active()) =>
  ids.length ? cmd({ kind: 'update', ids, patch }, docId) : Promise.resolve(null);

export const moveMarkups = (ids: number[], dx: number, dy: number) =>
  ids.length ? cmd({ kind: 'move', ids, dx, dy }) : Promise.resolve(null);

export function setGeom(id: number, geom: unknown): Promise<MarkupChange | null> {
  const m = docById(active())?.markups.find((x) => markupId(x) === id);
  if (m && drawsNothing(m.kind, geom)) return Promise.resolve(null);
  return cmd({ kind: 'update', ids: [id], patch: { geom } });
}

export function reply(id: number, text: string) {
  const trimmed = text.trim();
  return trimmed ? cmd({ kind: 'reply', id, text: trimmed }) : Promise.resolve(null);
}

export const setStatus = (ids: number[], status: string) => cmd({ kind: 'update', ids, patch: { status } });

async function step(kind: 'undo' | 'redo'): Promise<void> {
  const d = docById(active());
  if (!d || !(kind === 'undo' ? d.meta.canUndo : d.meta.canRedo)) return;
  const pageOf = new Map(d.markups.map((m) => [markupId(m), m.page as number]));
  const change = await cmd({ kind }, d.id);
  if (!change) return;
  const affected = [
    ...change.changed.map((m) => m.page as number),
    ...change.removed.map((id) => pageOf.get(id)).filter((p): p is number => p !== undefined),
  ];
  const now = docById(d.id);
  if (affected.length && getState().active === d.id && now && !affected.includes(now.page)) gotoPage(affected[0]);
}

export const undo = () => step('undo');
export const redo = () => step('redo');

export async function travel(by: number): Promise<void> {
  const docId = active();
  if (docId === null || by === 0) return;
  await afterCommits();
  try {
    const changes = await track(engine.historyTravel(docId, by));
    for (const change of changes) applyDelta(docId, change);
    setState((s) => ({ redactRev: s.redactRev + 1 }));
  } catch (e) {
    toast('error', "That didn't work", errText(e));
  }
}

export function showHistory(x = window.innerWidth / 2 - 140, y = 100): void {
  const d = docById(active());
  if (!d) return;
  const { history, future } = d.meta;
  const items: MenuEntry[] = [];
  future.forEach((label, i) => items.unshift({ id: `redo-${i}`, icon: 'redo', label: `Redo: ${label}`, run: () => void travel(i + 1) }));
  for (let i = history.length - 1; i >= 0; i--) {
    const back = history.length - 1 - i;
    items.push({
      id: `undo-${i}`,
      icon: 'undo',
      label: back === 0 ? `${history[i]} (now)` : history[i],
      disabled: back === 0,
      run: () => void travel(-back),
    });
  }
  if (history.length < 60) {
    items.push({
      id: 'start',
      icon: 'file',
      label: 'As the file was opened',
      disabled: history.length === 0,
      run: () => void travel(-history.length),
    });
  }
  openMenu({ kind: 'history', x, y, label: history.length || future.length ? 'Undo history' : 'No changes yet', items });
}

// ---------------------------------------------------------------------------
// Saving

const PDF_FILTER = [{ name: 'PDF drawings', extensions: ['pdf'] }];

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** Where a save goes: the test hook's path when it gives one, else the user's choice. */
async function askSavePath(defaultPath: string): Promise<string | null> {
  const fixed = await engine.testSavePath().catch(() => null);
  if (fixed) return fixed;
  return engine.saveDialog({ defaultPath, filters: PDF_FILTER });
}

async function report(docId: number): Promise<RedactionReport | null> {
  return engine.redactionReport(docId).catch(() => null);
}

const originalOf = (r: RedactionReport | null) => (typeof r?.original === 'string' ? r.original : null);

export async function save(docId: number | null = active()): Promise<boolean> {
  const d = docById(docId);
  if (!d) return false;
  if (d.meta.readonly) {
    const reason = d.meta.readonly;
    const action = reason.includes('structure is damaged') && featureReady('repair')
      ? { label: 'Repair', run: () => void repairAndOpen(d.path) }
      : { label: 'Save as…', run: () => void saveAs(d.id) };
    toast('info', 'This file is read-only for markups', reason, action);
    return false;
  }
  try {
    const result = await engine.saveDoc(d.id, null, false);
    updateDoc(d.id, { meta: result.meta });
    void refreshFileFacts(d.id);
    if (result.written)
      toast('success', 'Saved', `${result.name}. Markups are stored in the PDF, so any PDF app shows them.`);
    else toast('success', 'Already saved');
    offerForgetVersions(result.path, result.versionsHoldRemoved);
    return true;
  } catch (e) {
    const text = errText(e);
    if (text.startsWith('SAVEAS:')) {
      const reason = text.slice('SAVEAS:'.length);
      if (!reason.includes('redacted')) toast('info', 'Save page changes to a new file', reason);
      return saveAs(d.id);
    }
    toast('error', 'Could not save', text, { label: 'Save as…', run: () => void saveAs(d.id) });
    return false;
  }
}

export async function saveAs(docId: number | null = active()): Promise<boolean> {
  const d = docById(docId);
  if (!d || !engine.isDesktop) return false;
  const r = await report(d.id);
  const original = originalOf(r);
  const redactedOriginal = original !== null && pathKey(original) === pathKey(d.path);
  let dest: string | null;
  try {
    dest = await askSavePath(redactedOriginal ? await redactedPath(d.path, r) : d.path);
  } catch (e) {
    toast('error', 'Could not save', errText(e));
    return false;
  }
  if (!dest) return false;
  if (original !== null && pathKey(dest) === pathKey(original)) {
    toast('error', 'Choose a new name', 'A redacted document is always saved as a new file, so the original stays as it was.');
    return false;
  }
  return saveTo(d.id, dest, !redactedOriginal);
}

export async function saveTo(docId: number, path: string, notify = true): Promise<boolean> {
  let result: SaveResult;
  try {
    result = await engine.saveDoc(docId, path, false);
  } catch (e) {
    toast('error', 'Could not save', errText(e));
    return false;
  }
  updateDoc(docId, { meta: result.meta, path: result.path, name: result.name });
  void refreshFileFacts(docId);
  noteRecent(result.path);
  const fileCheck = (result.redaction as { file?: unknown } | null)?.file;
  if (!reportRedaction(result) && (notify || !fileCheck)) toast('success', 'Saved', result.name);
  offerForgetVersions(result.path, result.versionsHoldRemoved);
  setState((s) => ({ redactRev: s.redactRev + 1 }));
  return true;
}

export async function saveCopy(): Promise<void> {
  const d = docById(active());
  if (!d || !engine.isDesktop) return;
  let dest: string | null;
  try {
    dest = await askSavePath(replacePdfEnding(d.path, ' (review).pdf'));
  } catch (e) {
    toast('error', 'Could not save the copy', errText(e));
    return;
  }
  if (!dest) return;
  const original = originalOf(await report(d.id));
  if (original !== null && pathKey(dest) === pathKey(original)) {
    toast('error', 'Choose a new name', 'A redacted document is never written over its original.');
    return;
  }
  try {
    const result = await engine.saveDoc(d.id, dest, true);
    toast('success', 'Copy saved', 'Your original stays as it was.', {
      label: 'Show',
      run: () => void engine.reveal(result.path).catch(() => {}),
    });
  } catch (e) {
    toast('error', 'Could not save the copy', errText(e));
  }
}

export async function redactedPath(path: string, r: RedactionReport | null): Promise<string> {
  const built = replacePdfEnding(originalOf(r) ?? path, '-redacted.pdf');
  return engine.uniquePath(built).catch(() => built);
}

interface SaveReport {
  marks?: number;
  traces?: number;
  notes?: string[];
  file?: { error?: string | null; traces?: number } | null;
}

export function reportRedaction(result: SaveResult): boolean {
  const r = result.redaction as SaveReport | null;
  if (!r?.file) return false;
  const marks = plural(r.marks ?? 0, 'mark');
  const traces = Math.max(r.traces ?? 0, r.file.traces ?? 0);
  if (r.file.error) {
    toast('error', `${result.name} could not be checked`, `${r.file.error} Do not treat it as redacted until it has been checked.`);
  } else if (traces > 0) {
    toast(
      'error',
      `Check failed: ${plural(traces, 'trace')} of marked content found`,
      `${result.name} may still hold what was marked. Do not share it as redacted.`,
    );
  } else {
    const notes = r.notes?.length ? ` ${r.notes.join(' ')}` : '';
    toast(
      'success',
      `Checked: ${marks} applied, 0 traces found`,
      `Saved as ${result.name}. This is permanent in the new file; the original is untouched.${notes}`,
    );
  }
  return true;
}

export function offerForgetVersions(path: string, count: number): void {
  if (!(count > 0)) return;
  toast(
    'info',
    `${plural(count, 'earlier version')} still hold what you removed`,
    'Velmo keeps earlier versions of a file in its own folder. Delete them so the removed information is gone for good.',
    {
      label: 'Delete them',
      run: () =>
        void engine.forgetVersions(path).then(
          (n) => toast('success', `Deleted ${plural(n, 'earlier version')}`),
          (e) => toast('error', "Couldn't delete them", errText(e)),
        ),
    },
  );
}

