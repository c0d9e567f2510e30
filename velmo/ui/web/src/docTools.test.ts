import { describe, expect, it } from 'vitest';
import {
  attachmentSize, batesExample, compressedSize, flattenOutline, indent, moveDown, moveUp, outdent, pdfDate,
  protectPlan, protectProblem, PERMISSION_DEFAULTS, rebuildOutline, removeRow, savingText, sheetSizeMm,
} from './docTools';
import {
  appendToken, fittedPictureSize, hexRgb, marksDate, marksNumberProblem, marksRecord, NUMBER_DEFAULTS, previewTiles,
  storedWatermark, WATERMARK_DEFAULTS, type MarksInput,
} from './docTools';

const form = { requireOpen: true, open: '', again: '', restrict: false, owner: '' };

describe('protection form', () => {
  it.each([
    [{ requireOpen: false }, 'Choose at least one kind of protection.'],
    [{ open: 'abcde', again: 'abcde' }, 'Use at least 6 characters for the open password.'],
    [{ open: 'abcdef', again: 'abcdeg' }, "The passwords don't match."],
    [{ open: 'abcdef', again: 'abcdef', restrict: true, owner: 'abc' }, 'Use at least 6 characters for the permissions password.'],
    [{ open: 'abcdef', again: 'abcdef', restrict: true, owner: 'abcdef' }, 'Use a different permissions password from the open password.'],
    [{ requireOpen: false, restrict: true, owner: 'abcdef' }, null],
    [{ open: 'abcdef', again: 'abcdef' }, null],
  ])('%o gives %s', (change, text) => {
    expect(protectProblem({ ...form, ...change })).toBe(text);
  });

  it('grants every permission and sends no owner password without restriction', () => {
    const plan = protectPlan({ ...form, open: 'secret1', again: 'secret1', owner: 'ignored' }, PERMISSION_DEFAULTS);
    expect(plan).toEqual({
      kind: 'set',
      value: { userPassword: 'secret1', ownerPassword: '', allowPrint: true, allowCopy: true, allowEdit: true, allowComments: true, allowForms: true },
    });
    const restricted = protectPlan({ ...form, requireOpen: false, open: 'x', restrict: true, owner: 'owner12' }, PERMISSION_DEFAULTS);
    expect(restricted.value).toEqual({ userPassword: '', ownerPassword: 'owner12', ...PERMISSION_DEFAULTS });
  });
});

describe('figures', () => {
  it('shows the Bates example padded to the digits', () => {
    expect(batesExample('ABC', '7', '4')).toBe('e.g. ABC0007');
    expect(batesExample('', '12345', '3')).toBe('e.g. 12345');
  });

  it('shows sizes and savings as the compression dialog does', () => {
    expect(compressedSize(300)).toBe('1 KB');
    expect(compressedSize(1048576)).toBe('1024 KB');
    expect(compressedSize(3 * 1048576 + 524288)).toBe('3.50 MB');
    expect(savingText(1000, 1200)).toBe('Already compact');
    expect(savingText(1000, 1000)).toBe('Already compact');
    expect(savingText(1000, 667)).toBe('33% smaller');
  });

  it('shows attachment sizes in bytes, KB and MB', () => {
    expect([1023, 1024, 1535, 1048575, 1048576 * 2.25].map(attachmentSize)).toEqual(['1023 B', '1 KB', '1 KB', '1024 KB', '2.3 MB']);
  });

  it('reads PDF dates and leaves others alone', () => {
    const year = pdfDate('D:2024');
    expect(year).toContain('1 January 2024');
    expect(year).toContain('0:00');
    expect(pdfDate('D:202403150907+10')).toContain('15 March 2024');
    expect(pdfDate('D:202403150907+10')).toContain('9:07');
    expect(pdfDate('D:20240231')).toBe('D:20240231');
    expect(pdfDate('yesterday')).toBe('yesterday');
  });

  it('gives sheet sizes in millimetres', () => {
    expect(sheetSizeMm(595, 842)).toBe('210 × 297 mm');
    expect(sheetSizeMm(2592, 1728)).toBe('914 × 610 mm');
  });
});

describe('bookmark rows', () => {
  const tree = [
    { title: 'A', page: 0, open: true, children: [{ title: 'A1', page: 1, open: false, children: [] }] },
    { title: 'B', page: 2, open: false, children: [{ title: 'B1', page: 3, open: false, children: [] }] },
    { title: 'C', page: 4, open: false, children: [] },
  ];
  const titles = (rows: { title: string; depth: number }[]) => rows.map((r) => `${r.depth}${r.title}`);

  it('flattens and rebuilds the same tree, blank titles becoming Untitled', () => {
    const rows = flattenOutline(tree);
    expect(titles(rows)).toEqual(['0A', '1A1', '0B', '1B1', '0C']);
    expect(rebuildOutline(rows).map((n) => n.title)).toEqual(['A', 'B', 'C']);
    expect(rebuildOutline(rows)[1].children[0].title).toBe('B1');
    rows[4].title = '  ';
    expect(rebuildOutline(rows)[2].title).toBe('Untitled');
  });

  it('moves a bookmark down past a sibling together with its subtree', () => {
    const rows = flattenOutline(tree);
    expect(titles(moveDown(rows, 0))).toEqual(['0B', '1B1', '0A', '1A1', '0C']);
    expect(titles(moveDown(rows, 4))).toEqual(titles(rows));
    expect(titles(moveDown(rows, 1))).toEqual(titles(rows));
    expect(titles(moveUp(rows, 2))).toEqual(['0B', '1B1', '0A', '1A1', '0C']);
    expect(titles(moveUp(rows, 1))).toEqual(titles(rows));
  });

  it('changes levels and deletes with the subtree', () => {
    const rows = flattenOutline(tree);
    expect(titles(indent(rows, 2))).toEqual(['0A', '1A1', '1B', '2B1', '0C']);
    expect(titles(indent(rows, 0))).toEqual(titles(rows));
    expect(titles(indent(rows, 1))).toEqual(titles(rows));
    expect(titles(outdent(rows, 1))).toEqual(['0A', '0A1', '0B', '1B1', '0C']);
    expect(titles(outdent(rows, 0))).toEqual(titles(rows));
    expect(titles(removeRow(rows, 2))).toEqual(['0A', '1A1', '0C']);
  });
});

describe('headers, footers and watermarks', () => {
  const input = (over: Partial<MarksInput>): MarksInput => ({
    tab: 'header',
    header: { left: '', center: '', right: '' },
    footer: { left: '', center: 'Page {page} of {pages}', right: '' },
    numbers: NUMBER_DEFAULTS,
    batesPrefix: '',
    watermark: WATERMARK_DEFAULTS,
    png: null,
    background: '#fff8e7',
    uids: [],
    date: '16/12/2026',
    ...over,
  });

  it('appends tokens to the footer centre with a space', () => {
    expect(appendToken('', '{page}')).toBe('{page}');
    expect(appendToken('Sheet', '{bates}')).toBe('Sheet {bates}');
  });

  it.each([
    [{ size: '5' }, 'Size must be a whole number from 6 to 24.'],
    [{ size: '9.5' }, 'Size must be a whole number from 6 to 24.'],
    [{ first: '-1' }, 'First page number must be a whole number, 0 or more.'],
    [{ first: '1000000' }, 'First page number must be a whole number, 0 or more.'],
    [{ batesStart: '1000000000' }, 'Bates start must be a whole number, 0 or more.'],
    [{ batesDigits: '0' }, 'Bates digits must be a whole number from 1 to 12.'],
    [{ size: '24', first: '0', batesStart: '999999999', batesDigits: '12' }, null],
  ])('checks the numbers in order: %o', (fields, message) => {
    expect(marksNumberProblem({ ...NUMBER_DEFAULTS, ...fields })).toBe(message);
  });

  it('sends only what the open tab holds', () => {
    expect(marksRecord(input({}))).toMatchObject({ header: null, footer: { center: 'Page {page} of {pages}' }, watermark: null, background: null });
    expect(marksRecord(input({ footer: { left: '', center: '', right: '' } }))).toBeNull();
    expect(marksRecord(input({ tab: 'background', background: '#eef3ff' }))).toMatchObject({
      header: null, footer: null, watermark: null, background: [238, 243, 255],
    });
    expect(marksRecord(input({ tab: 'watermark', watermark: { ...WATERMARK_DEFAULTS, text: '   ' } }))).toBeNull();
  });

  it('sends a picture watermark with no font, full opacity and no tiling', () => {
    const picture = marksRecord(input({ tab: 'watermark', png: 'iVBOR', watermark: { ...WATERMARK_DEFAULTS, source: 'image', tile: true, angle: -30 } }));
    expect(picture!.watermark).toEqual({
      text: '', size: 64, color: [0, 0, 0], opacity: 1, rotation: -30, behind: false, position: 'center', tile: false,
      image: { png: 'iVBOR', scale: 0.4 },
    });
    expect(marksRecord(input({ tab: 'watermark', watermark: { ...WATERMARK_DEFAULTS, source: 'image' } }))).toBeNull();
  });

  it('fits a picture into 1600 pixels on its longer side', () => {
    expect(fittedPictureSize(4000, 1000)).toEqual([1600, 400]);
    expect(fittedPictureSize(900, 3200)).toEqual([450, 1600]);
    expect(fittedPictureSize(40, 20)).toEqual([40, 20]);
  });

  it('reads colours, dates, stored watermarks and the tiled preview', () => {
    expect(hexRgb('#c4302b')).toEqual([196, 48, 43]);
    expect(marksDate(new Date(2026, 11, 6))).toBe('06/12/2026');
    expect(storedWatermark({ text: 'DRAFT', size: 'huge', tile: true })).toEqual({ ...WATERMARK_DEFAULTS, text: 'DRAFT', tile: true });
    expect(storedWatermark(null)).toEqual(WATERMARK_DEFAULTS);
    const tiles = previewTiles();
    expect(tiles).toHaveLength(30);
    expect(tiles[5]).toEqual({ left: 12, top: 24 });
    expect(tiles[29]).toEqual({ left: 112, top: 96 });
  });
});
