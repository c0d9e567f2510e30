import { describe, expect, it } from 'vitest';
import { allLandscape, printDocumentHtml } from './print';

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');

describe('the print document', () => {
  const pictures = [
    { url: 'blob:a', alt: 'Sheet A-101' },
    { url: 'blob:b', alt: 'Sheet 2' },
    { url: 'blob:c', alt: 'Sheet 3' },
  ];

  it('holds one picture per sheet with a page break after all but the last', () => {
    const doc = parse(printDocumentHtml('Site <draft> & co.pdf', pictures, false));
    expect(doc.title).toBe('Site draft> co.pdf');
    const images = [...doc.images];
    expect(images.map((i) => [i.getAttribute('src'), i.alt, i.classList.contains('break')])).toEqual([
      ['blob:a', 'Sheet A-101', true],
      ['blob:b', 'Sheet 2', true],
      ['blob:c', 'Sheet 3', false],
    ]);
    const style = doc.querySelector('style')!.textContent!;
    expect(style).toContain('@page { margin: 8mm; }');
    expect(style).toContain('height: calc(100% - 1px)');
    expect(style).toContain('html, body { margin: 0; padding: 0; height: 100%; }');
    expect(style).toContain('object-fit: contain');
  });

  it('asks for landscape paper only when every sheet is landscape', () => {
    const pages = [{ w: 2384, h: 1684 }, { w: 595, h: 842 }, { w: 1190, h: 842 }].map((p) => ({ ...p, uid: 0, label: null, rev: 0 }));
    expect(allLandscape({ pages }, [0, 2])).toBe(true);
    expect(allLandscape({ pages }, [0, 1])).toBe(false);
    expect(parse(printDocumentHtml('x', pictures, true)).querySelector('style')!.textContent).toContain(
      '@page { margin: 8mm; size: landscape; }',
    );
  });
});
