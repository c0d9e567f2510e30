import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { documentExtensions, documentWordCount } from './editor';
import { findKey, replaceAllTr, replaceCurrentTr, searchTr, stepTr } from './find';

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

function open(html: string): Editor {
  editor = new Editor({ element: document.createElement('div'), content: html, extensions: documentExtensions() });
  return editor;
}
const run = (e: Editor, tr: ReturnType<typeof stepTr>) => tr && e.view.dispatch(tr);
const find = (e: Editor) => findKey.getState(e.state)!;

describe('find and replace', () => {
  it('"Replace all" of a by b in banana gives bbnbnb, in one undo step', () => {
    const e = open('<p>banana</p>');
    run(e, searchTr(e.state, 'a', false, 0));
    expect(find(e).ranges).toHaveLength(3);
    run(e, replaceAllTr(e.state, 'b'));
    expect(e.getText()).toBe('bbnbnb');
    expect(find(e).ranges).toEqual([]);
    e.commands.undo();
    expect(e.getText()).toBe('banana');
  });

  it('ignores case unless asked, never matches across two text nodes, and wraps around', () => {
    const e = open('<p>Plan <strong>pl</strong>an plan</p>');
    run(e, searchTr(e.state, 'plan', false, 0));
    expect(find(e).ranges).toHaveLength(2);
    run(e, searchTr(e.state, 'plan', true, 0));
    expect(find(e).ranges).toHaveLength(1);
    run(e, searchTr(e.state, 'plan', false, 0));
    run(e, stepTr(e.state, 1));
    run(e, stepTr(e.state, 1));
    expect(find(e).current).toBe(0);
    run(e, stepTr(e.state, -1));
    expect(find(e).current).toBe(1);
  });

  it('"Replace" changes the current match and keeps the index, clamped', () => {
    const e = open('<p>one two one two one</p>');
    run(e, searchTr(e.state, 'one', false, 2));
    run(e, replaceCurrentTr(e.state, '1'));
    run(e, searchTr(e.state, 'one', false, find(e).current));
    expect(e.getText()).toBe('one two one two 1');
    expect(find(e)).toMatchObject({ current: 1 });
    expect(find(e).ranges).toHaveLength(2);
  });
});

describe('word count', () => {
  it.each([
    ['eleven one-word paragraphs', Array.from({ length: 11 }, (_, i) => `<p>w${i}</p>`).join(''), 11],
    ['table cells and a list', '<table><tr><td>one</td><td>two</td></tr></table><ul><li><p>three</p></li><li><p>four five</p></li></ul>', 5],
    ['a line break between words', '<p>six<br>seven</p>', 2],
  ])('%s', (_, html, words) => expect(documentWordCount(open(html).state.doc)).toBe(words));
});
