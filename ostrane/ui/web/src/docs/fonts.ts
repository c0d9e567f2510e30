// The fonts a document can use: those shipped with the program (loaded as
// font faces from its fonts folder) and those installed on the computer.
import { invoke, isDesktop } from '../base/bridge';
import { STAND_INS } from './model';

export interface FontEntry {
  family: string;
  licence: string;
  standsIn: string | null;
  bundled: boolean;
}

export interface ShippedFont {
  family: string;
  folder: string;
  licence: string;
  standsIn: string | null;
  files: { file: string; weight: number; style: string; variable: boolean }[];
}

const FALLBACK = ['Arial', 'Times New Roman', 'Courier New', 'Georgia', 'Verdana'];

const assetUrl = (path: string): string => {
  const shell = window.__SHELL__ as unknown as { assetUrl?: (p: string) => string } | undefined;
  return shell?.assetUrl ? shell.assetUrl(path) : path;
};

function fontFaces(folder: string, fonts: ShippedFont[], as?: (font: ShippedFont) => string | null): string {
  return fonts
    .flatMap((font) => {
      const family = as ? as(font) : font.family;
      if (!family) return [];
      return font.files.map((f) => {
        const url = assetUrl(`${folder}/${font.folder}/${f.file}`);
        const weight = f.variable ? '100 900' : String(f.weight);
        return `@font-face { font-family: "${family}"; src: url("${url}") format("truetype"); font-weight: ${weight}; font-style: ${f.style}; font-display: swap; }`;
      });
    })
    .join('\n');
}

export interface Shipped {
  folder: string;
  fonts: ShippedFont[];
}

async function shippedFonts(): Promise<Shipped | null> {
  const folder = await invoke<string | null>('fonts_dir');
  if (!folder) return null;
  const fonts = (await (await fetch(assetUrl(`${folder}/fonts.json`))).json()) as ShippedFont[];
  fontStyle('ostrane-fonts').textContent = fontFaces(folder, fonts);
  return { folder, fonts };
}

function fontStyle(id: string): HTMLElement {
  const style = document.getElementById(id) ?? document.head.appendChild(document.createElement('style'));
  style.id = id;
  return style;
}

/**
 * A family reported as shown with its stand-in must really be drawn with it:
 * each missing family gets font faces of its own name over the stand-in's
 * files (shipped) or the installed stand-in (`local`).
 */
export function standInFaces(list: FontEntry[], shipped: Shipped | null): string {
  const listed = (f: string) => list.some((entry) => entry.family.toLowerCase() === f.toLowerCase());
  const rules: string[] = [];
  for (const [wanted, standIn] of Object.entries(STAND_INS)) {
    if (listed(wanted) || !listed(standIn)) continue;
    const own = shipped?.fonts.filter((f) => f.family.toLowerCase() === standIn.toLowerCase()) ?? [];
    if (own.length > 0) rules.push(fontFaces(shipped!.folder, own, () => wanted));
    else rules.push(`@font-face { font-family: "${wanted}"; src: local("${standIn}"); font-display: swap; }`);
  }
  return rules.join('\n');
}

async function buildFontList(): Promise<FontEntry[]> {
  const list: FontEntry[] = [];
  const add = (family: string) => {
    if (!list.some((f) => f.family.toLowerCase() === family.toLowerCase()))
      list.push({ family, licence: 'installed on this PC', standsIn: null, bundled: false });
  };
  let shipped: Shipped | null = null;
  if (isDesktop) {
    try {
      shipped = await shippedFonts();
      for (const f of shipped?.fonts ?? []) list.push({ family: f.family, licence: f.licence, standsIn: f.standsIn, bundled: true });
      for (const family of await invoke<string[]>('installed_fonts').catch(() => [])) add(family);
    } catch {
      // A missing or unreadable list leaves what was found so far.
    }
  }
  if (list.length === 0) FALLBACK.forEach(add);
  else fontStyle('ostrane-font-stand-ins').textContent = standInFaces(list, shipped);
  return list.sort((a, b) => a.family.localeCompare(b.family));
}

let fontList: Promise<FontEntry[]> | null = null;

/** Loaded once, on first use, and shared until the program closes. */
export const loadFontList = (): Promise<FontEntry[]> => (fontList ??= buildFontList());

/** How a family is shown: itself when listed, else its listed stand-in. */
export function fontShown(family: string, fonts: FontEntry[]): { shown: string; substituted: boolean } {
  const name = family.replace(/["']/g, '').trim();
  const listed = (f: string) => fonts.some((entry) => entry.family.toLowerCase() === f.toLowerCase());
  if (listed(name)) return { shown: name, substituted: false };
  const standIn = STAND_INS[name.toLowerCase()];
  if (standIn && listed(standIn)) return { shown: standIn, substituted: true };
  return { shown: name, substituted: false };
}
