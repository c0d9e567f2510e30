// The stamps of the stamp tool: the built-in ones, the user's own (kept in
// the settings under `customStamps`), and the pictures of a stamp and of the
// tick and cross symbols that are placed as picture annotations.
import { useStore as useZustand } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { Settings } from '../base/bridge';
import { persist } from '../base/prefs';

export interface Stamp {
  name: string;
  color: string;
  custom?: boolean;
  /** False when the stamp carries no name-and-date line. */
  sub?: boolean;
}

export const BUILT_IN_STAMPS: Stamp[] = [
  { name: 'Approved', color: '#1d7a46' },
  { name: 'Reviewed', color: '#2855F9' },
  { name: 'Received', color: '#2855F9' },
  { name: 'Paid', color: '#1d7a46' },
  { name: 'Draft', color: '#b45309' },
  { name: 'Confidential', color: '#c4302b' },
  { name: 'Not approved', color: '#c4302b' },
  { name: 'Final', color: '#181D28' },
  { name: 'Void', color: '#c4302b' },
];

export const NAME_TAKEN = "There's already a stamp with that name.";

const customs = createStore<{ stamps: Stamp[] }>(() => ({ stamps: [] }));
export const useStamps = () => useZustand(customs, (s) => s.stamps);
export const customStamps = () => customs.getState().stamps;

export function loadCustomStamps(settings: Settings): void {
  const stored = Array.isArray(settings.customStamps) ? settings.customStamps : [];
  const stamps = stored.filter((s): s is Stamp => !!s && typeof (s as Stamp).name === 'string');
  customs.setState({ stamps: stamps.map((s) => ({ ...s, custom: true })) });
}

/** The refusal of a new stamp's name, or null when it may be saved. */
export function stampNameProblem(name: string): string | null {
  const wanted = name.trim().toLowerCase();
  if (!wanted) return 'Type a name for the stamp.';
  return BUILT_IN_STAMPS.some((s) => s.name.toLowerCase() === wanted) ? NAME_TAKEN : null;
}

export function addCustomStamp(stamp: Stamp): void {
  const lower = stamp.name.toLowerCase();
  const stamps = [...customStamps().filter((s) => s.name.toLowerCase() !== lower), { ...stamp, custom: true }];
  customs.setState({ stamps });
  persist({ customStamps: stamps });
}

export function removeCustomStamp(name: string): void {
  const stamps = customStamps().filter((s) => s.name !== name);
  customs.setState({ stamps });
  persist({ customStamps: stamps });
}

export const findStamp = (name: string): Stamp =>
  customStamps().find((s) => s.name === name) ?? BUILT_IN_STAMPS.find((s) => s.name === name) ?? BUILT_IN_STAMPS[0];

export interface Picture {
  png: string;
  w: number;
  h: number;
}

const FACE = '"Segoe UI Variable Display", "Segoe UI", sans-serif';

function pngOf(canvas: HTMLCanvasElement): string {
  return canvas.toDataURL('image/png').replace(/^data:image\/png;base64,/, '');
}

/** The stamp drawn at four times its size: title, then the name and date line. */
export function stampPicture(name: string, who: string, today = new Date()): Picture {
  const stamp = findStamp(name);
  const title = stamp.name.toUpperCase();
  const date = today.toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric' });
  const second = stamp.sub === false ? '' : [who.trim(), date].filter(Boolean).join(' · ');
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d')!;
  ctx.font = `700 88px ${FACE}`;
  let wide = ctx.measureText(title).width;
  if (second) {
    ctx.font = `500 44px ${FACE}`;
    wide = Math.max(wide, ctx.measureText(second).width);
  }
  canvas.width = Math.ceil(wide + 144);
  canvas.height = second ? 248 : 184;
  ctx.strokeStyle = ctx.fillStyle = stamp.color;
  ctx.lineWidth = 12;
  ctx.beginPath();
  ctx.roundRect(6, 6, canvas.width - 12, canvas.height - 12, 32);
  ctx.stroke();
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.font = `700 88px ${FACE}`;
  ctx.fillText(title, canvas.width / 2, second ? 120 : 124);
  if (second) {
    ctx.font = `500 44px ${FACE}`;
    ctx.fillText(second, canvas.width / 2, 200);
  }
  return { png: pngOf(canvas), w: canvas.width / 4, h: canvas.height / 4 };
}

/** A tick, cross or other symbol as a square picture of side size × 1.2. */
export function symbolPicture(char: string, color: string, size = 14): Picture {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = Math.ceil(size * 6 * 1.2);
  const ctx = canvas.getContext('2d')!;
  const font = size * 6;
  ctx.font = `${font}px "Segoe UI Symbol", "Segoe UI", sans-serif`;
  ctx.fillStyle = color;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(char, canvas.width / 2, canvas.height / 2 + 0.05 * font);
  return { png: pngOf(canvas), w: size * 1.2, h: size * 1.2 };
}
