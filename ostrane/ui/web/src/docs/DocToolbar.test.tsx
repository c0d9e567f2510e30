import { Editor } from '@tiptap/core';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, it, vi } from 'vitest';
import { DocToolbar } from './DocToolbar';
import { documentExtensions } from './editor';
import { addTextDoc } from './records';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => (document.body.innerHTML = ''));

/** The toolbar catches up after the paint that follows an edit. */
const afterThePaint = () => act(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 10))));

it('undo and redo are offered as the history allows, after each edit', async () => {
  const editor = new Editor({ element: document.createElement('div'), content: '<p>one</p>', extensions: documentExtensions() });
  const record = addTextDoc({ path: null, title: 'Toolbar', html: '<p>one</p>', dirty: false });
  const root = createRoot(document.body.appendChild(document.createElement('div')));
  await act(async () => root.render(<DocToolbar editor={editor} record={record} zoom={1} setZoom={vi.fn()} openFind={vi.fn()} fonts={[]} />));
  const offered = () => ['Undo (Ctrl+Z)', 'Redo (Ctrl+Y)'].map((t) => !document.querySelector<HTMLButtonElement>(`button[title="${t}"]`)!.disabled);
  expect(offered()).toEqual([false, false]);
  editor.chain().setTextSelection(4).insertContent(' two').run();
  await afterThePaint();
  expect(offered()).toEqual([true, false]);
  editor.commands.undo();
  await afterThePaint();
  expect(offered()).toEqual([false, true]);
  editor.commands.redo();
  await afterThePaint();
  expect(offered()).toEqual([true, false]);
  await act(async () => root.unmount());
  editor.destroy();
});
