// The fonts a document can use: those shipped with the program (loaded as
// font faces from its fonts folder) and those installed on the computer.
import { invoke, isDesktop } from '../bridge';
import { STAND_INS } from './model';

export interface FontEntry {
  family: string;
  licence: string;
  standsIn: string | null;
  bundled: boolean;
}

interface ShippedFont {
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

function fontFaces(folder: string, fonts: ShippedFont[]): string {
  return fonts
    .flatMap((font) =>
      font.files.map((f) => {
        const url = assetUrl(`${folder}/${font.folder}/${f.file}`);
        const weight = f.variable ? '100 900' : String(f.weight);
        return `@font-face { font-family: "${font.family}"; src: url("${url}") format("truetype"); font-weight: ${weight}; font-style: ${f.style}; font-display: swap; }`;
      }),
    )
    .join('\n');
}

async function shippedFonts(): Promise<FontEntry[]> {
  const folder = await invoke<string | null>('fonts_dir');
  if (!folder) return [];
  const fonts = (await (await fetch(assetUrl(`${folder}/fonts.json`))).json()) as ShippedFont[];
  const style = document.getElementById('ostrane-fonts') ?? document.head.appendChild(document.createElement('style'));
  style.id = 'ostrane-fonts';
  style.textContent = fontFaces(folder, fonts);
  return fonts.map((f) => ({ family: f.family, licence: f.licence, standsIn: f.standsIn, bundled: true }));
}

async function buildFontList(): Promise<FontEntry[]> {
  const list: FontEntry[] = [];
  const add = (family: string) => {
    if (!list.some((f) => f.family.toLowerCase() === family.toLowerCase()))
      list.push({ family, licence: 'installed on this PC', standsIn: null, bundled: false });
  };
  if (isDesktop) {
    try {
      list.push(...(await shippedFonts()));
      for (const family of await invoke<string[]>('installed_fonts').catch(() => [])) add(family);
    } catch {
      // A missing or unreadable list leaves what was found so far.
    }
  }
  if (list.length === 0) FALLBACK.forEach(add);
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
