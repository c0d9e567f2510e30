// The rules of form filling: suggestions from the user's details, the items
// "Fill in my details" sends, the fillable offer's conditions and the texts
// that count things. Pure, so it is tested without a page.
import type { FieldItem, Rect } from '../engine';

/** Name prefix of fields the app itself added to a flat form. */
export const FOUND_PREFIX = 'qz_field_';

export interface FormField {
  index: number;
  name: string;
  label: string;
  kind: string;
  rect: Rect;
  value: string;
  checked: boolean;
  options: string[];
  selected: number[];
  readOnly: boolean;
  required: boolean;
  multiline: boolean;
}

export interface FoundPlace {
  uid: number;
  rect: Rect;
  check: boolean;
  multiline: boolean;
}

export type ProfileKey = 'name' | 'email' | 'phone' | 'company' | 'address' | 'city' | 'state' | 'postcode' | 'country';
export type Profile = Record<ProfileKey, string>;

/** The details, in order, with their labels and auto-complete hints. */
export const PROFILE_FIELDS: readonly { key: ProfileKey; label: string; hint: string }[] = [
  { key: 'name', label: 'Full name', hint: 'name' },
  { key: 'email', label: 'Email', hint: 'email' },
  { key: 'phone', label: 'Phone', hint: 'tel' },
  { key: 'company', label: 'Company', hint: 'organization' },
  { key: 'address', label: 'Street address', hint: 'street-address' },
  { key: 'city', label: 'Suburb or city', hint: 'address-level2' },
  { key: 'state', label: 'State', hint: 'address-level1' },
  { key: 'postcode', label: 'Postcode', hint: 'postal-code' },
  { key: 'country', label: 'Country', hint: 'country-name' },
];

export const emptyProfile = (): Profile => ({
  name: '',
  email: '',
  phone: '',
  company: '',
  address: '',
  city: '',
  state: '',
  postcode: '',
  country: '',
});

/** A stored profile merged over the empty one; anything unreadable counts as empty. */
export function readProfile(text: string | null): Profile {
  const out = emptyProfile();
  if (!text) return out;
  try {
    const v: unknown = JSON.parse(text);
    if (v && typeof v === 'object' && !Array.isArray(v)) {
      for (const { key } of PROFILE_FIELDS) {
        const x = (v as Record<string, unknown>)[key];
        if (typeof x === 'string') out[key] = x;
      }
    }
  } catch {
    // An unreadable entry is as good as none.
  }
  return out;
}

export const profileBlank = (p: Profile): boolean => PROFILE_FIELDS.every(({ key }) => !p[key].trim());

const firstWord = (s: string) => s.trim().split(/\s+/)[0] ?? '';
const afterFirstWord = (s: string) => s.trim().split(/\s+/).slice(1).join(' ');

const PATTERNS: readonly [RegExp, (p: Profile) => string][] = [
  [/e ?mail/, (p) => p.email],
  [/phone|mobile|\btel\b|telephone|\bcell\b/, (p) => p.phone],
  [/company|business|organi[sz]ation|employer|\bfirm\b/, (p) => p.company],
  [/first ?name|given ?name|forename/, (p) => firstWord(p.name)],
  [/last ?name|surname|family ?name/, (p) => afterFirstWord(p.name)],
  [/\bname\b|applicant|signatory/, (p) => p.name],
  [/post ?code|\bzip\b/, (p) => p.postcode],
  [/suburb|\bcity\b|\btown\b|locality/, (p) => p.city],
  [/\bstate\b|province|territory/, (p) => p.state],
  [/country/, (p) => p.country],
  [/address|street/, (p) => p.address],
];

/** The suggested text for a field from the details, or "". */
export function valueFor(field: Pick<FormField, 'name' | 'label'>, details: Profile | null): string {
  if (!details || field.name.startsWith(FOUND_PREFIX)) return '';
  const words = `${field.name} ${field.label}`.toLowerCase().replace(/[_\-.]+/g, ' ');
  for (const [pattern, pick] of PATTERNS) if (pattern.test(words)) return pick(details).trim();
  return '';
}

/** The empty, writable text fields of one page that the details fill. */
export function fillItems(uid: number, fields: readonly FormField[], details: Profile): FieldItem[] {
  const items: FieldItem[] = [];
  for (const f of fields) {
    if (f.kind !== 'text' || f.readOnly || f.value.trim()) continue;
    const value = valueFor(f, details);
    if (value) items.push({ uid, index: f.index, value: { kind: 'text', value } });
  }
  return items;
}

/** Whether a document is small enough, and sheet-sized enough, to be offered "Make it fillable". */
export const offerSized = (pages: readonly { w: number; h: number }[]): boolean =>
  pages.length <= 30 && pages.every((p) => Math.max(p.w, p.h) <= 1200);

export const plural = (n: number, word: string): string => `${n} ${word}${n === 1 ? '' : 's'}`;

/** The body of the toast after adding fields: what there is to type in and to tick. */
export function addedBody(places: readonly FoundPlace[]): string {
  const t = places.filter((p) => p.check).length;
  return `${places.length - t} to type in${t > 0 ? ` and ${t} to tick` : ''}. Click one and type; Tab moves to the next.`;
}

/** The font size of a text control, in points, from its box height. */
export const fieldFontSize = (h: number): number => Math.min(14, Math.max(8, 0.62 * h));

/** What a click on a tick box or radio button sends: null for a radio button already on. */
export function clickValue(field: Pick<FormField, 'kind' | 'checked'>): boolean | null {
  if (field.kind === 'radio') return field.checked ? null : true;
  return !field.checked;
}

export const controlName = (f: Pick<FormField, 'label' | 'name'>): string => f.label || f.name;
