import { describe, expect, it } from 'vitest';
import {
  filterRows,
  initialListState,
  nextSort,
  numberText,
  paperName,
  rowRange,
  sheetCounters,
  sheetQuantities,
  sortRows,
  totalsOf,
  totalsText,
  valueText,
  visibleColumns,
  type ListMarkup,
} from './listRows';

const doc = {
  page: 0,
  pages: [
    { uid: 1, w: 2384, h: 1684, label: 'A-101', rev: 0 },
    { uid: 2, w: 2384, h: 1684, label: 'A-20', rev: 0 },
    { uid: 3, w: 2384, h: 1684, label: null, rev: 0 },
  ],
};

let nextNo = 1;
function markup(patch: Partial<ListMarkup>): ListMarkup {
  const no = patch.no ?? nextNo++;
  return {
    id: no, no, kind: 'cloud', page: 0, subject: 'Cloud', comment: '', text: '', author: 'Ana', created: '', modified: '',
    status: 'Open', assignee: '', replies: [], scale: null, depth: null, editable: true, subtype: '', measure: null,
    bbox: [0, 0, 10, 10], typeName: 'Cloud', style: {}, ...patch,
  };
}
const length = (mm: number, patch: Partial<ListMarkup> = {}) =>
  markup({ kind: 'length', typeName: 'Length', subject: 'Length Measurement', measure: { value: mm, quantity: 'length', text: `${mm} mm`, perimeterText: null, volumeText: null }, ...patch });

describe('columns', () => {
  it.each([
    [300, ['#', 'Subject', 'Comment', 'Status']],
    [480, ['#', 'Subject', 'Comment', 'Value', 'Status']],
    [700, ['#', 'Type', 'Subject', 'Comment', 'Value', 'Status']],
    [760, ['#', 'Sheet', 'Type', 'Subject', 'Comment', 'Value', 'Status']],
    [1300, ['#', 'Sheet', 'Type', 'Subject', 'Comment', 'Value', 'Status', 'Assignee', 'Author', 'Date']],
  ])('a list %i pixels wide shows %j', (width, headers) => {
    expect(visibleColumns(width).map((c) => c.header)).toEqual(headers);
  });
});

describe('rows', () => {
  const rows = [
    length(2500, { no: 4 }),
    markup({ no: 2, subject: 'Door swing', page: 1 }),
    length(1500, { no: 3 }),
    markup({ no: 1, subject: 'Check duct', status: 'Resolved', page: 2 }),
    length(1500, { no: 5 }),
  ];

  it('sorts by value with the unmeasured first, ties by number, and reverses the whole order', () => {
    const asc = nextSort(initialListState().sort, 'value');
    expect(asc).toEqual({ column: 'value', descending: false });
    expect(sortRows(rows, doc, asc).map((m) => m.no)).toEqual([1, 2, 3, 5, 4]);
    const desc = nextSort(asc, 'value');
    expect(sortRows(rows, doc, desc).map((m) => m.no)).toEqual([4, 5, 3, 2, 1]);
  });

  it('sorts text in natural order: A-2 before A-10', () => {
    const named = ['A-10', 'a-2', 'A-1'].map((subject, i) => markup({ no: i + 1, subject }));
    expect(sortRows(named, doc, { column: 'subject', descending: false }).map((m) => m.subject)).toEqual(['A-1', 'a-2', 'A-10']);
  });

  it.each([
    ['a-10', 'all', 'all', [4, 3, 5, 0]],
    ['  DOOR ', 'all', 'all', [2]],
    ['', 'sheet', 'all', [4, 3, 5]],
    ['', 'all', 'Resolved', [1]],
    ['3', 'all', 'all', [1]], // the unlabelled third sheet is named by its number
  ] as const)('the filter %j in scope %s and status %s keeps %j', (filter, scope, status, nos) => {
    const kept = filterRows(rows, doc, { ...initialListState(), filter, scope, status }).map((m) => m.no);
    expect(kept).toEqual(nos.filter((n) => n !== 0));
  });

  it('totals the lengths of the rows shown; no area without areas', () => {
    const t = totalsOf([length(1500), length(2500), markup({})]);
    expect(totalsText(t, { lengthUnit: 'm', areaUnit: 'm2' })).toEqual(['Length 4.00 m']);
    const count = markup({ measure: { value: 3, quantity: 'count', text: '3', perimeterText: null, volumeText: null } });
    const area = markup({ measure: { value: 2_000_000, quantity: 'area', text: '2.00 m²', perimeterText: null, volumeText: null } });
    expect(totalsText(totalsOf([area, count, count]), { lengthUnit: 'mm', areaUnit: 'm2' })).toEqual(['Area 2.00 m²', 'Count 6 ea']);
    expect(valueText(count)).toBe('3 ea');
  });

  it('sums the sheet quantities per subject in order of first appearance', () => {
    const q = sheetQuantities([length(1000, { subject: 'Wall' }), length(500, { subject: 'Duct' }), length(250, { subject: 'Wall' }), length(9, { page: 1 })], 0);
    expect(q).toEqual([
      { subject: 'Wall', quantity: 'length', value: 1250 },
      { subject: 'Duct', quantity: 'length', value: 500 },
    ]);
  });

  it('counts imported statuses as open and leaves measurements out of the counters', () => {
    const c = sheetCounters([markup({ status: 'Accepted' }), markup({ status: 'Resolved' }), markup({}), length(10)], 0);
    expect(c).toEqual({ open: 2, resolved: 1 });
  });

  it('writes numbers with two digits at least', () => {
    expect([numberText(7), numberText(12), numberText(1234)]).toEqual(['07', '12', '1234']);
  });
});

describe('virtual rows', () => {
  it.each([
    [0, 200, 5000, [0, 12]],
    [3200, 200, 5000, [95, 112]],
    [159_800, 200, 5000, [4988, 5000]],
    [0, 200, 3, [0, 3]],
    [0, 0, 0, [0, 0]],
  ])('at scroll %i with %i pixels of %i rows draws %j', (top, height, count, range) => {
    expect(rowRange(top, height, count)).toEqual(range);
  });
});

describe('paper names', () => {
  it.each([
    [2384, 1684, 'A1'],
    [1684, 2384, 'A1'],
    [612, 792, 'Letter'],
    [595, 842, 'A4'],
    [2592, 1728, 'ARCH D'],
    [1000, 1000, '353 × 353 mm'],
  ])('%i × %i points is %s', (w, h, name) => {
    expect(paperName(w, h)).toBe(name);
  });
});
