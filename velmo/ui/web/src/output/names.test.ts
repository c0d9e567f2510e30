import { describe, expect, it } from 'vitest';
import { baseName, folderOf, inFolder, nUpName, partName, pictureName, safeName, stemOf } from './names';

const unlabelled = (n: number) => Array.from({ length: n }, () => ({ label: null as string | null }));

describe('file names of sheets', () => {
  it.each([
    ['A-101', 'A-101'],
    ['x:y?*', 'x_y__'],
    ['a<b>c"d/e\\f|g', 'a_b_c_d_e_f_g'],
    ['  tab\there  ', 'tab_here'],
    ['   ', 'sheet'],
  ])('safe name of %j is %j', (text, safe) => expect(safeName(text)).toBe(safe));

  it('takes the stem, folder and base name of a path', () => {
    expect(stemOf('Site Plan.PDF')).toBe('Site Plan');
    expect(stemOf('notes.pdf.txt')).toBe('notes.pdf.txt');
    expect(folderOf('/work/jobs/Site.pdf')).toBe('/work/jobs');
    expect(baseName('/work/jobs/Site.pdf')).toBe('Site.pdf');
    expect(inFolder('/out///', 'a.png')).toBe('/out/a.png');
  });

  it('names a picture after the label, or p and a padded number without one', () => {
    expect(pictureName('Tower.pdf', unlabelled(120), 6, 'png')).toBe('Tower p007.png');
    expect(pictureName('Tower.pdf', [{ label: null }, { label: 'A/101' }], 1, 'jpg')).toBe('Tower A_101.jpg');
    expect(pictureName('Tower.pdf', unlabelled(9), 2, 'tif')).toBe('Tower p3.tif');
  });

  it('numbers split parts so they sort, and names a single part after its sheets', () => {
    expect([0, 3].map((i) => partName('Site', i, 4, ''))).toEqual(['Site part 1.pdf', 'Site part 4.pdf']);
    expect([0, 9].map((i) => partName('Site', i, 10, ''))).toEqual(['Site part 01.pdf', 'Site part 10.pdf']);
    expect(partName('Site', 0, 1, 'sheets 1-3')).toBe('Site (sheets 1-3).pdf');
  });

  it('suggests the n-up file beside the drawing', () => {
    expect(nUpName('/jobs/Site.pdf', 'Site.pdf', 2, 2, false)).toBe('/jobs/Site (4 per sheet).pdf');
    expect(nUpName('/jobs/Site.pdf', 'Site.pdf', 2, 1, true)).toBe('/jobs/Site (booklet).pdf');
  });
});
