import { act } from 'react';
import { expect, it } from 'vitest';
import {
  button, host, installDialogHarness, openedSite, putDoc, render, replies, sent, store,
} from '../testing/dialogHarness';
import {
  applyTitle, canMarkAll, findPayload, foundText, isOwnPath, labelNote, labelOrNull, readMarks, stepMark, type Mark,
} from './redaction';

installDialogHarness();

const opened = openedSite([
  { uid: 1, w: 595, h: 842, label: '', rev: 0 },
  { uid: 2, w: 595, h: 842, label: '', rev: 0 },
]);

const mark = (id: string, page: number, label: string | null = null): Mark => ({
  uid: page + 1, page, id, rect: [10, 10, 40, 12], rects: [[10, 10, 40, 12]], label,
});

async function showDialog(id: string) {
  putDoc(store.newDocState(opened), { dialog: id });
  const { RedactDialogs } = await import('./RedactDialogs');
  await render(<RedactDialogs />);
}

async function type(label: string, value: string) {
  const input = host.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const checkbox = (text: string) =>
  [...host.querySelectorAll('label')].find((l) => l.textContent?.trim() === text)!.querySelector('input')!;

it('enables Mark all for words or a ticked pattern, and in expression mode only for a valid expression', () => {
  const form = { query: '', regex: false, matchCase: false, wholeWord: true, patterns: [] as string[] };
  const cases: [typeof form, string | null, boolean, boolean][] = [
    [form, null, false, false],
    [{ ...form, query: '  ' }, null, false, false],
    [{ ...form, query: 'secret' }, null, false, true],
    [{ ...form, patterns: ['card'] }, null, false, true],
    [{ ...form, query: 'secret' }, null, true, false],
    [{ ...form, regex: true, patterns: ['card'] }, null, false, false],
    [{ ...form, regex: true, query: '(' }, 'Not a valid regular expression: missing closing parenthesis', false, false],
    [{ ...form, regex: true, query: 'pl[a-z]+' }, null, false, true],
  ];
  for (const [f, error, running, ready] of cases) expect([f, canMarkAll(f, error, running)]).toEqual([f, ready]);
});

it('sends whole words off in expression mode and the patterns in their listed order', () => {
  expect(findPayload({ query: 'a.b', regex: true, matchCase: true, wholeWord: true, patterns: ['date', 'email'] })).toEqual({
    query: 'a.b', regex: true, matchCase: true, wholeWord: false, patterns: ['email', 'date'],
  });
  expect(findPayload({ query: 'x', regex: false, matchCase: false, wholeWord: true, patterns: [] }).wholeWord).toBe(true);
});

it('steps through marks with wrap-around, and from none to the first or the last', () => {
  const marks = [mark('a', 0), mark('b', 0), mark('c', 1)];
  expect(stepMark(marks, null, 1)?.id).toBe('a');
  expect(stepMark(marks, null, -1)?.id).toBe('c');
  expect(stepMark(marks, 'c', 1)?.id).toBe('a');
  expect(stepMark(marks, 'a', -1)?.id).toBe('c');
  expect(stepMark(marks, 'gone', 1)?.id).toBe('a');
  expect(stepMark([], null, 1)).toBeNull();
});

it('words the counts, labels and the own-path refusal as the user sees them', () => {
  expect(foundText([mark('a', 0), mark('b', 0), mark('c', 1)])[0]).toBe('Marked 3 places on 2 sheets');
  expect(foundText([mark('a', 1)])[0]).toBe('Marked 1 place on 1 sheet');
  expect([applyTitle(1), applyTitle(4)]).toEqual(['Apply 1 redaction', 'Apply 4 redactions']);
  expect(labelNote([mark('a', 0, 'ID'), mark('b', 0)], true)).toBe('1 label printed in white');
  expect(labelNote([mark('a', 0, 'ID'), mark('b', 0, 'X')], false)).toBe('2 labels printed in black');
  expect(labelNote([mark('a', 0)], true)).toBeNull();
  expect([labelOrNull('   '), labelOrNull(' [name] ')]).toEqual([null, '[name]']);
  expect(isOwnPath('/d/./Site.pdf', '/d/Site.pdf')).toBe(true);
  expect(isOwnPath('/d/Site-redacted.pdf', '/d/Site.pdf')).toBe(false);
  expect(readMarks([{ uid: 1, page: 0, id: 'zk-1', rect: [1, 2, 3, 4], rects: [[1, 2, 3, 4]] }, { uid: 'x' }])).toEqual([
    { uid: 1, page: 0, id: 'zk-1', rect: [1, 2, 3, 4], rects: [[1, 2, 3, 4]], label: null },
  ]);
});

it('shows the back end error for a bad expression and keeps Mark all disabled', async () => {
  replies.redact_regex_error = ({ source }: Record<string, unknown>) =>
    source === '(' ? 'Not a valid regular expression: missing closing parenthesis' : null;
  await showDialog('redactFind');
  await act(async () => checkbox('Regular expression').click());
  expect(checkbox('Whole words').disabled).toBe(true);
  await type('Regular expression to redact', '(');
  expect(host.querySelector('[data-regex-error]')?.textContent).toBe(
    'Not a valid regular expression: missing closing parenthesis',
  );
  expect(button('Mark all').disabled).toBe(true);
  await type('Regular expression to redact', 'pl[a-z]+');
  expect(host.querySelector('[data-regex-error]')).toBeNull();
  expect(button('Mark all').disabled).toBe(false);
});

it('keeps the dialog open when the search finds nothing, and closes it with a count when it marks', async () => {
  let finds = false;
  let marked = false;
  replies.redaction_marks = () => (marked ? [mark('m0', 0), mark('m1', 0), mark('m2', 1)] : [mark('m0', 0)]);
  replies.edit_pages = () => {
    if (!finds) throw 'Nothing was found to redact. Try other words, another expression or other patterns.';
    marked = true;
    return { changed: [], removed: [], meta: store.newDocState(opened).meta, scales: [] };
  };
  await showDialog('redactFind');
  await type('Label these marks', '  [name]  ');
  await type('Words to redact', 'absent');
  await act(async () => button('Mark all').click());
  expect(store.getState().dialog).toBe('redactFind');
  expect(store.getState().toasts.at(-1)?.body).toBe(
    'Nothing was found to redact. Try other words, another expression or other patterns.',
  );
  finds = true;
  await act(async () => checkbox('Card numbers').click());
  await act(async () => button('Mark all').click());
  const edit = sent.filter((c) => c.cmd === 'edit_pages').at(-1)!.args.edit;
  expect(edit).toEqual({
    kind: 'findAndRedact',
    find: { query: 'absent', regex: false, matchCase: false, wholeWord: true, patterns: ['card'] },
    label: '[name]',
  });
  expect(store.getState().dialog).toBeNull();
  expect(store.getState().toasts.at(-1)?.title).toBe('Marked 2 places on 2 sheets');
  expect(store.getState().tool).toBe('redact');
});

it('cannot take a label longer than 40 characters', async () => {
  await showDialog('redactFind');
  await type('Label these marks', 'x'.repeat(45));
  expect(store.getState().redactLabel).toHaveLength(40);
});

it('refuses the drawing itself as the redacted file and proposes a new name', async () => {
  replies.redaction_marks = [mark('m1', 0, 'ID')];
  replies.redaction_report = null;
  replies.unique_path = ({ path }: Record<string, unknown>) => path;
  replies.test_save_path = '/d/Site.pdf';
  await showDialog('redactApply');
  await act(async () => {});
  expect(host.querySelector('h2')?.textContent).toBe('Apply 1 redaction');
  expect(host.querySelector('[data-target]')?.textContent).toBe('Site-redacted.pdf');
  expect(host.querySelector('[data-label-note]')?.textContent).toBe('1 label printed in white');
  await act(async () => button('Change…').click());
  expect(store.getState().toasts.at(-1)?.title).toBe('Choose a new name');
  expect(host.querySelector('[data-target]')?.textContent).toBe('Site-redacted.pdf');
});

it('saves nothing when traces of marked content are still found after applying', async () => {
  replies.redaction_marks = [mark('m1', 0)];
  replies.unique_path = ({ path }: Record<string, unknown>) => path;
  replies.redaction_report = { marks: 1, pages: 1, traces: 2, bluntPages: [], rasterPages: [], cleaned: true, notes: [], original: '/d/Site.pdf', file: null };
  replies.edit_pages = { changed: [], removed: [], meta: store.newDocState(opened).meta, scales: [] };
  await showDialog('redactApply');
  await act(async () => {});
  await act(async () => button('Apply and save').click());
  expect(sent.find((c) => c.cmd === 'edit_pages')!.args.edit).toEqual({ kind: 'applyRedactions', color: [0, 0, 0], clean: true });
  expect(sent.some((c) => c.cmd === 'save_doc')).toBe(false);
  expect(store.getState().toasts.at(-1)?.title).toBe('Check failed: 2 traces of marked content still found');
  expect(store.getState().busy).toBeNull();
});
