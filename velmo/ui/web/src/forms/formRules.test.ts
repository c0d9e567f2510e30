import { describe, expect, it } from 'vitest';
import {
  addedBody,
  clickValue,
  emptyProfile,
  fieldFontSize,
  fillItems,
  offerSized,
  profileBlank,
  readProfile,
  valueFor,
  type FormField,
  type Profile,
} from './formRules';

const me: Profile = {
  name: 'Ana Maria Costa',
  email: 'ana@example.com',
  phone: '0400 000 000',
  company: 'Costa Drafting',
  address: '1 Long St',
  city: 'Fitzroy',
  state: 'VIC',
  postcode: '3065',
  country: 'Australia',
};

const field = (over: Partial<FormField>): FormField => ({
  index: 0,
  name: '',
  label: '',
  kind: 'text',
  rect: [0, 0, 100, 20],
  value: '',
  checked: false,
  options: [],
  selected: [],
  readOnly: false,
  required: false,
  multiline: false,
  ...over,
});

describe('suggestions', () => {
  it.each([
    ['Applicant_Surname', '', 'Maria Costa'],
    ['Applicant', '', 'Ana Maria Costa'],
    ['txt1', 'Mobile number', '0400 000 000'],
    ['e-mail', '', 'ana@example.com'],
    ['first.name', '', 'Ana'],
    ['Employer', '', 'Costa Drafting'],
    ['zip', '', '3065'],
    ['Town', '', 'Fitzroy'],
    ['territory', '', 'VIC'],
    ['Country', '', 'Australia'],
    ['Street', '', '1 Long St'],
    ['statement', '', ''],
    ['notes', 'Comments', ''],
    ['qz_field_3', 'Email', ''],
  ])('name %s, label %s suggests %j', (name, label, value) => {
    expect(valueFor({ name, label }, me)).toBe(value);
  });

  it('suggests nothing without details', () => expect(valueFor({ name: 'Email', label: '' }, null)).toBe(''));
});

describe('filling in my details', () => {
  it('takes only empty, writable text fields the details match, never fields the app added', () => {
    const fields = [
      field({ index: 0, name: 'Email' }),
      field({ index: 1, name: 'Phone', value: '  ' }),
      field({ index: 2, name: 'Name', value: 'Already' }),
      field({ index: 3, name: 'Company', readOnly: true }),
      field({ index: 4, name: 'qz_field_1', label: 'Name' }),
      field({ index: 5, name: 'Email', kind: 'checkbox' }),
      field({ index: 6, name: 'Remarks' }),
    ];
    expect(fillItems(9, fields, me)).toEqual([
      { uid: 9, index: 0, value: { kind: 'text', value: 'ana@example.com' } },
      { uid: 9, index: 1, value: { kind: 'text', value: '0400 000 000' } },
    ]);
  });
});

describe('details record', () => {
  it('merges the stored object over the empty record and ignores what is not text', () => {
    expect(readProfile('{"email":"a@b","phone":5,"other":"x"}')).toEqual({ ...emptyProfile(), email: 'a@b' });
    expect(readProfile('not json')).toEqual(emptyProfile());
    expect(readProfile(null)).toEqual(emptyProfile());
  });
  it('is blank when every field is white space', () => {
    expect(profileBlank({ ...emptyProfile(), city: '  ' })).toBe(true);
    expect(profileBlank({ ...emptyProfile(), city: 'X' })).toBe(false);
  });
});

describe('controls', () => {
  it.each([
    ['radio', true, null],
    ['radio', false, true],
    ['checkbox', true, false],
    ['checkbox', false, true],
  ] as const)('a click on a %s that is on: %s sends %s', (kind, checked, sent) => {
    expect(clickValue({ kind, checked })).toBe(sent);
  });

  it('sizes text from the box height between 8 and 14 pt', () => {
    expect(fieldFontSize(5)).toBe(8);
    expect(fieldFontSize(20)).toBeCloseTo(12.4, 6);
    expect(fieldFontSize(40)).toBe(14);
  });
});

describe('fillable offer', () => {
  const a4 = { w: 595, h: 842 };
  it.each([
    ['30 A4 pages', Array(30).fill(a4), true],
    ['31 A4 pages', Array(31).fill(a4), false],
    ['an A0 sheet', [a4, { w: 2384, h: 3370 }], false],
    ['a sheet of 1200 pt', [{ w: 1200, h: 800 }], true],
  ])('%s: offered %s', (_, pages, offered) => expect(offerSized(pages)).toBe(offered));

  it('counts what there is to type in and to tick', () => {
    const place = (check: boolean) => ({ uid: 1, rect: [0, 0, 1, 1] as [number, number, number, number], check, multiline: false });
    expect(addedBody([place(false), place(true), place(false)])).toBe('2 to type in and 1 to tick. Click one and type; Tab moves to the next.');
    expect(addedBody([place(false)])).toBe('1 to type in. Click one and type; Tab moves to the next.');
  });
});
