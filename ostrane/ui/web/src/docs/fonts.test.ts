import { describe, expect, it } from 'vitest';
import { fontShown, type FontEntry } from './fonts';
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

describe('pictures', () => {
  it.each([
    ['/p/a.jpg', 'data:image/jpeg;base64,AQI='],
    ['/p/a.PNG', 'data:image/png;base64,AQI='],
    ['/p/a.webp', 'data:image/webp;base64,AQI='],
  ])('%s', (path, url) => expect(pictureDataUrl(path, new Uint8Array([1, 2]))).toBe(url));
});
