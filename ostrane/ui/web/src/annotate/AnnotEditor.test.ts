import { beforeEach, describe, expect, it } from 'vitest';
import { editorFor, savedEdit, type Editor } from './AnnotEditor';
import { resetTools, setTool, type AnnotInfo } from '../base/toolState';

const info = (kind: string, extra: Partial<AnnotInfo> = {}): AnnotInfo => ({ id: 'a1', kind, rect: [100, 200, 50, 20], movable: true, ...extra });
const textSpec = { kind: 'text', x: 100, y: 200, text: 'Old words', size: 14, color: [0, 0, 0], opacity: 1 };
const calloutSpec = { kind: 'callout', x: 300, y: 40, text: 'Look', size: 12, color: [0, 0, 0], opacity: 1, tip: [250, 90] };

beforeEach(() => resetTools());

describe('a double click on an annotation', () => {
  it.each<[string, AnnotInfo, Partial<Editor> | null]>([
    ['a text opens the text editor inside its corner', info('freeText', { spec: JSON.stringify(textSpec) }), { kind: 'text', at: [101, 201], text: 'Old words' }],
    ['a callout opens at its own point', info('freeText', { spec: JSON.stringify(calloutSpec) }), { kind: 'callout', at: [300, 40], text: 'Look' }],
    ['a highlight opens the note editor under it with its comment', info('highlight', { contents: 'Why?' }), { kind: 'note', at: [100, 220], text: 'Why?' }],
    ['an unreadable spec is treated as no spec', info('square', { spec: '{broken' }), { kind: 'note', at: [100, 220], text: '' }],
    ['a stamp opens nothing', info('stamp'), null],
    ['a redaction mark opens nothing', info('redact', { spec: JSON.stringify({ kind: 'redact', rects: [] }) }), null],
  ])('%s', (_, annot, want) => {
    const got = editorFor(annot);
    if (want === null) expect(got).toBeNull();
    else expect(got).toMatchObject(want);
  });
});

describe('saving an editor', () => {
  const editing = (annot: AnnotInfo) => editorFor(annot)!;

  it('sends nothing for an unchanged text and deletes an emptied one', () => {
    const e = editing(info('freeText', { spec: JSON.stringify(textSpec) }));
    expect(savedEdit(7, e, 'Old words')).toBeNull();
    expect(savedEdit(7, e, '  \n ')).toEqual({ kind: 'deleteAnnot', uid: 7, id: 'a1' });
  });

  it("replaces a text's spec with the new text at the editor's place; a callout keeps its place", () => {
    const text = editing(info('freeText', { spec: JSON.stringify(textSpec) }));
    expect(savedEdit(7, text, 'New')).toEqual({ kind: 'replaceAnnot', uid: 7, id: 'a1', spec: { ...textSpec, text: 'New', x: 101, y: 201 } });
    const callout = editing(info('freeText', { spec: JSON.stringify(calloutSpec) }));
    expect(savedEdit(7, callout, 'Here')).toEqual({ kind: 'replaceAnnot', uid: 7, id: 'a1', spec: { ...calloutSpec, text: 'Here' } });
  });

  it("updates another annotation's comment only when it changed", () => {
    const e = editing(info('square', { contents: 'Check' }));
    expect(savedEdit(7, e, 'Check')).toBeNull();
    expect(savedEdit(7, e, 'Checked')).toEqual({ kind: 'updateAnnot', uid: 7, id: 'a1', contents: 'Checked' });
  });

  it('adds new notes, texts and callouts with the tool settings, and nothing when empty', () => {
    setTool({ fontSize: 16, color: [1, 2, 3] });
    expect(savedEdit(7, { kind: 'note', at: [5, 6] }, ' ')).toBeNull();
    expect(savedEdit(7, { kind: 'note', at: [5, 6] }, 'Hi')).toEqual({ kind: 'addAnnot', uid: 7, spec: { kind: 'note', x: 5, y: 6, color: [40, 85, 249], contents: 'Hi' } });
    expect(savedEdit(7, { kind: 'text', at: [5, 6] }, 'Hi')).toEqual({
      kind: 'addAnnot',
      uid: 7,
      spec: { kind: 'text', x: 5, y: 6, text: 'Hi', size: 16, color: [1, 2, 3], opacity: 1 },
    });
    expect(savedEdit(7, { kind: 'callout', at: [5, 6], tip: [1, 1] }, 'Hi')).toMatchObject({ spec: { kind: 'callout', tip: [1, 1], size: 16 } });
  });
});
