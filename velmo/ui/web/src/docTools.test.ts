import { describe, expect, it } from 'vitest';
import {
  attachmentSize, batesExample, compressedSize, flattenOutline, indent, moveDown, moveUp, outdent, pdfDate,
  protectPlan, protectProblem, PERMISSION_DEFAULTS, rebuildOutline, removeRow, savingText, sheetSizeMm,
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
