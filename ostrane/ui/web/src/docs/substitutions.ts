// The font families a document asks for that are shown with a stand-in.
import type { Editor } from '@tiptap/core';
import { fontShown, type FontEntry } from './fonts';
import type { Substitution } from './model';

export function substitutionsOf(editor: Editor, fonts: FontEntry[]): Substitution[] {
  const families = new Set<string>();
  editor.state.doc.descendants((node) => {
    for (const mark of node.marks) {
      const family = mark.type.name === 'textStyle' ? (mark.attrs.fontFamily as string | null) : null;
      if (family) families.add(family.split(',')[0].replace(/["']/g, '').trim());
    }
  });
  const found: Substitution[] = [];
  for (const wanted of families) {
    const { shown, substituted } = fontShown(wanted, fonts);
    if (substituted) found.push({ wanted, shown });
  }
  return found;
}
