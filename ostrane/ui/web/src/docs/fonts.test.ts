import { describe, expect, it } from 'vitest';
import { fontShown, standInFaces, type FontEntry, type Shipped } from './fonts';
import { pictureDataUrl } from './toolActions';

const listed = (...families: string[]): FontEntry[] => families.map((family) => ({ family, licence: '', standsIn: null, bundled: true }));

describe('font substitution', () => {
  it.each([
    ['Calibri', listed('Carlito'), { shown: 'Carlito', substituted: true }],
    ['"calibri" ', listed('Carlito'), { shown: 'Carlito', substituted: true }],
    ['Calibri', listed('Calibri', 'Carlito'), { shown: 'Calibri', substituted: false }],
    ['Georgia', listed('Carlito'), { shown: 'Georgia', substituted: false }],
    ['Times New Roman', listed('tinos'), { shown: 'Tinos', substituted: true }],
  ])('%j with %j', (family, fonts, expected) => expect(fontShown(family, fonts)).toEqual(expected));
});

describe('faces for families shown with a stand-in', () => {
  const shipped: Shipped = {
    folder: '/fonts',
    fonts: [{ family: 'Carlito', folder: 'carlito', licence: '', standsIn: 'Calibri', files: [{ file: 'Carlito-Regular.ttf', weight: 400, style: 'normal', variable: false }] }],
  };
  const installed = (family: string): FontEntry => ({ family, licence: 'installed on this PC', standsIn: null, bundled: false });
  const faces = standInFaces([...listed('Carlito'), installed('Arimo'), installed('Georgia')], shipped);

  it('a missing family takes the shipped stand-in files under its own name', () =>
    expect(faces).toContain('@font-face { font-family: "calibri"; src: url("/fonts/carlito/Carlito-Regular.ttf") format("truetype"); font-weight: 400; font-style: normal;'));
  it('or the installed stand-in', () => {
    expect(faces).toContain('font-family: "arial"; src: local("Arimo")');
    expect(faces).toContain('font-family: "helvetica"; src: local("Arimo")');
  });
  it('an installed family keeps its own face, and one without a listed stand-in gets none', () => {
    expect(faces).not.toContain('"georgia"');
    expect(faces).not.toContain('"cambria"');
  });
});

describe('pictures', () => {
  it.each([
    ['/p/a.jpg', 'data:image/jpeg;base64,AQI='],
    ['/p/a.PNG', 'data:image/png;base64,AQI='],
    ['/p/a.webp', 'data:image/webp;base64,AQI='],
  ])('%s', (path, url) => expect(pictureDataUrl(path, new Uint8Array([1, 2]))).toBe(url));
});
