// Geometry of the pages view's card grid: cell sizes, columns, which rows are
// built, where each card sits and where dragged cards would land.
import type { PageInfo } from '../engine';

export const CARD_GAP = 20;
export const GRID_MARGIN = 24;
export const LABEL_STRIP = 30;

export interface Grid {
  thumbSize: number;
  cellH: number;
  columns: number;
  rows: number;
  /** Left edge of the first column. */
  left: number;
  height: number;
  count: number;
}

type Size = Pick<PageInfo, 'w' | 'h'>;

/** `ratio` fixes the picture area's height to width; without it the tallest page sets it, within 0.5 to 1.45. */
export function gridLayout(pages: readonly Size[], thumbSize: number, gridW: number, fixedRatio?: number): Grid {
  const tallest = pages.reduce((r, p) => Math.max(r, p.h / p.w), 0);
  const ratio = fixedRatio ?? Math.min(1.45, Math.max(0.5, tallest));
  const cellH = Math.round(thumbSize * ratio) + LABEL_STRIP;
  const columns = Math.max(1, Math.floor((gridW - 2 * GRID_MARGIN + CARD_GAP) / (thumbSize + CARD_GAP)));
  const rows = Math.ceil(pages.length / columns);
  const used = columns * thumbSize + (columns - 1) * CARD_GAP;
  const left = Math.max(GRID_MARGIN, (gridW - used) / 2);
  const height = 2 * GRID_MARGIN + rows * cellH + Math.max(0, rows - 1) * CARD_GAP;
  return { thumbSize, cellH, columns, rows, left, height, count: pages.length };
}

/** The top-left corner of a card. */
export const cardAt = (g: Grid, index: number): [number, number] => [
  g.left + (index % g.columns) * (g.thumbSize + CARD_GAP),
  GRID_MARGIN + Math.floor(index / g.columns) * (g.cellH + CARD_GAP),
];

/** Indexes of the cards in the rows in view, plus one row above and below. */
export function builtCards(g: Grid, scrollTop: number, viewH: number): number[] {
  if (!g.count) return [];
  const rowH = g.cellH + CARD_GAP;
  const first = Math.max(0, Math.floor((scrollTop - GRID_MARGIN) / rowH) - 1);
  const last = Math.min(g.rows - 1, Math.floor((scrollTop + viewH - GRID_MARGIN) / rowH) + 1);
  const out: number[] = [];
  for (let i = first * g.columns; i < Math.min(g.count, (last + 1) * g.columns); i++) out.push(i);
  return out;
}

/** Where dragged cards would go for a pointer at content point (x, y): an index from 0 to the page count. */
export function insertionIndex(g: Grid, x: number, y: number): number {
  const row = Math.min(Math.max(0, g.rows - 1), Math.max(0, Math.floor((y - GRID_MARGIN + 10) / (g.cellH + CARD_GAP))));
  const column = Math.min(g.columns, Math.max(0, Math.round((x - g.left + 10) / (g.thumbSize + CARD_GAP))));
  return Math.min(g.count, row * g.columns + column);
}

/** A card's picture size: the page fitted into the card's picture area. */
export function fittedSize(p: Size, g: Grid): { w: number; h: number } {
  const k = Math.min(g.thumbSize / p.w, (g.cellH - LABEL_STRIP) / p.h);
  return { w: p.w * k, h: p.h * k };
}

/** Width a card's picture is rendered at: twice the shown width at most, in steps of 40, at least 40. */
export const cardPictureWidth = (fittedW: number, dpr: number): number =>
  Math.max(40, Math.ceil((fittedW * Math.min(2, dpr)) / 40) * 40);

/** 48 MiB of card pictures. */
export const CARD_PICTURE_BUDGET = 50_331_648;
