// Drawing markups exactly as the back end shaped them: vector paths and text
// runs in page points. The page never draws a markup from its own idea of it.
import { memo } from 'react';
import type { Markup, Point, Rect, Rgb } from '../engine';
import type { Geom } from './geometry';

export interface ShapePath {
  d: string;
  stroke: Rgb | null;
  width: number;
  fill: Rgb | null;
  opacity: number;
  fillOpacity: number;
  multiply: boolean;
  dash: number[] | null;
  round: boolean;
}

export interface ShapeText {
  x: number;
  y: number;
  size: number;
  text: string;
  color: Rgb;
  angle: number;
  font: string;
  bold: boolean;
  italic: boolean;
  opacity: number;
}

export interface Shape {
  paths: ShapePath[];
  texts: ShapeText[];
}

const FAMILIES: Record<string, string> = {
  helvetica: 'Arial, Helvetica, sans-serif',
  times: '"Times New Roman", Times, serif',
  courier: '"Courier New", Courier, monospace',
};

export const fontFamily = (font: unknown): string => FAMILIES[font as string] ?? FAMILIES.helvetica;
export const rgb = (c: Rgb): string => `rgb(${c[0]} ${c[1]} ${c[2]})`;

export const shapeOf = (m: Markup): Shape => {
  const s = m.shape as Partial<Shape> | null | undefined;
  return { paths: s?.paths ?? [], texts: s?.texts ?? [] };
};

export const bboxOf = (m: Markup): Rect => (m.bbox as Rect | undefined) ?? [0, 0, 0, 0];
export const geomOf = (m: Markup): Geom => m.geom as Geom;

/** Hit strokes are this wide on screen at every zoom. */
const HIT_WIDTH = 14;

interface ViewProps {
  m: Markup;
  interactive: boolean;
  dim?: boolean;
  offset?: Point | null;
}

/** One markup's group: its paths, texts and, when it takes the pointer, invisible hit areas. */
function MarkupViewOf({ m, interactive, dim, offset }: ViewProps) {
  const { paths, texts } = shapeOf(m);
  const editable = m.editable !== false;
  const box = bboxOf(m);
  const hitBox = m.kind === 'text' || m.kind === 'callout' || m.kind === 'other';
  return (
    <g
      data-mid={m.id as number}
      opacity={dim ? 0.3 : undefined}
      transform={offset ? `translate(${offset[0]} ${offset[1]})` : undefined}
      style={{ cursor: editable ? 'move' : 'pointer', pointerEvents: interactive ? 'visiblePainted' : 'none' }}
    >
      {paths.filter((p) => !p.multiply).map((p, i) => (
        <path
          key={i}
          d={p.d}
          fill={p.fill ? rgb(p.fill) : 'none'}
          fillOpacity={p.fill ? p.fillOpacity : undefined}
          stroke={p.stroke && p.width > 0 ? rgb(p.stroke) : 'none'}
          strokeWidth={p.width}
          strokeOpacity={p.opacity}
          strokeLinecap={p.round ? 'round' : 'butt'}
          strokeLinejoin={p.round ? 'round' : 'miter'}
          strokeDasharray={p.dash?.join(' ')}
        />
      ))}
      {texts.map((t, i) => (
        <text
          key={`t${i}`}
          x={t.x}
          y={t.y}
          fontSize={t.size}
          fill={rgb(t.color)}
          fillOpacity={t.opacity < 1 ? t.opacity : undefined}
          fontFamily={fontFamily(t.font)}
          fontWeight={t.bold ? 700 : 400}
          fontStyle={t.italic ? 'italic' : undefined}
          transform={t.angle ? `rotate(${t.angle} ${t.x} ${t.y})` : undefined}
          style={{ whiteSpace: 'pre', pointerEvents: 'none' }}
        >
          {t.text}
        </text>
      ))}
      {interactive &&
        paths.map((p, i) =>
          p.multiply ? (
            <path key={`h${i}`} d={p.d} fill="transparent" stroke="none" style={{ pointerEvents: 'fill' }} />
          ) : p.stroke && p.width > 0 ? (
            <path
              key={`h${i}`}
              d={p.d}
              fill="none"
              stroke="transparent"
              strokeWidth={HIT_WIDTH}
              vectorEffect="non-scaling-stroke"
              style={{ pointerEvents: 'stroke' }}
            />
          ) : null,
        )}
      {interactive && hitBox && (
        <rect x={box[0]} y={box[1]} width={box[2]} height={box[3]} fill="transparent" style={{ pointerEvents: 'all' }} />
      )}
    </g>
  );
}

/** Drawn again only when its markup, its state or its offset changes. */
export const MarkupView = memo(
  MarkupViewOf,
  (a, b) =>
    a.m === b.m &&
    a.interactive === b.interactive &&
    a.dim === b.dim &&
    a.offset?.[0] === b.offset?.[0] &&
    a.offset?.[1] === b.offset?.[1],
);

/** The highlight fills, for the layer blended with multiply below everything. */
export function HighlightFillView({ m, offset }: { m: Markup; offset?: Point | null }) {
  return (
    <g transform={offset ? `translate(${offset[0]} ${offset[1]})` : undefined} style={{ pointerEvents: 'none' }}>
      {shapeOf(m)
        .paths.filter((p) => p.multiply)
        .map((p, i) => (
          <path key={i} d={p.d} fill={p.fill ? rgb(p.fill) : 'none'} fillOpacity={p.fillOpacity} stroke="none" />
        ))}
    </g>
  );
}

const esc = (v: string) => v.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

function element(name: string, attrs: [string, string | number | undefined][], content?: string): string {
  const list = attrs.filter(([, v]) => v !== undefined).map(([k, v]) => ` ${k}="${esc(String(v))}"`);
  return content === undefined ? `<${name}${list.join('')}/>` : `<${name}${list.join('')}>${esc(content)}</${name}>`;
}

/** The markups' paths (the multiply ones, or the others with the texts) as SVG text for pictures. */
export function markupsSvg(markups: Markup[], multiply: boolean): string {
  const out: string[] = [];
  for (const m of markups) {
    const { paths, texts } = shapeOf(m);
    for (const p of paths.filter((x) => x.multiply === multiply)) {
      const fill = p.fill ? rgb(p.fill) : 'none';
      if (multiply) {
        out.push(element('path', [['d', p.d], ['fill', fill], ['fill-opacity', p.fillOpacity]]));
        continue;
      }
      out.push(
        element('path', [
          ['d', p.d],
          ['fill', fill],
          ['fill-opacity', p.fill ? p.fillOpacity : undefined],
          ['stroke', p.stroke && p.width > 0 ? rgb(p.stroke) : 'none'],
          ['stroke-width', p.width],
          ['stroke-opacity', p.opacity],
          ['stroke-linecap', p.round ? 'round' : 'butt'],
          ['stroke-linejoin', p.round ? 'round' : 'miter'],
          ['stroke-dasharray', p.dash?.length ? p.dash.join(' ') : undefined],
        ]),
      );
    }
    if (multiply) continue;
    for (const t of texts) {
      out.push(
        element(
          'text',
          [
            ['x', t.x],
            ['y', t.y],
            ['font-size', t.size],
            ['fill', rgb(t.color)],
            ['fill-opacity', t.opacity < 1 ? t.opacity : undefined],
            ['font-family', fontFamily(t.font)],
            ['font-weight', t.bold ? 700 : 400],
            ['font-style', t.italic ? 'italic' : undefined],
            ['transform', t.angle ? `rotate(${t.angle} ${t.x} ${t.y})` : undefined],
            ['style', 'white-space:pre'],
          ],
          t.text,
        ),
      );
    }
  }
  return out.join('');
}
