// The icons of the tool row: outline drawings on the 24-unit grid of the
// page's icon set, drawn like the main toolbar's own. Where the shared set
// already has a fitting drawing (a tick, a cross, the ruler, the signature)
// the tool uses it, so one thing looks the same everywhere.
import { Icon, type IconName } from '../ContextMenu';
import { OutlineIcon } from '../OutlineIcon';

/** A circle of radius r around (x, y), as one closed path. */
const dot = (x: number, y: number, r: number) => `M${x - r} ${y}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0z`;

const DRAWN: Record<string, string> = {
  // A revision cloud: a rectangle of scallops.
  cloud: 'M5 9a3 3 0 0 1 4-2.5a3 3 0 0 1 6 0a3 3 0 0 1 4 2.5a3 3 0 0 1 0 6a3 3 0 0 1-4 2.5a3 3 0 0 1-6 0a3 3 0 0 1-4-2.5a3 3 0 0 1 0-6z',
  // A text box with its leader down to the tip.
  callout: 'M10 4h10v8H10zM13 7h4M10 10l-6 9M4 19l1-3.5M4 19l3.3-1.5',
  // A capital T.
  text: 'M5 7V4.5h14V7M12 4.5V19.5M9 19.5h6',
  arrow: 'M5 19L19 5M11 5h8v8',
  line: 'M5 19L19 5',
  rect: 'M4 6h16v12H4z',
  ellipse: 'M4 12a8 6 0 1 0 16 0a8 6 0 1 0-16 0z',
  polyline: 'M3 17l5-8 5 6 7-9',
  polygon: 'M12 3.5l8.5 6-3.2 10H6.7l-3.2-10z',
  // A freehand stroke.
  pen: 'M3 16c2-4 4-8 6-8s1 7 3 7 3-6 5-6 2 4 4 4',
  // A marker over a wide stroke.
  highlight: 'M13 4.5l5.5 5.5L11 17.5H6.5V13zM6.5 17.5L4 20h4.5M3 21h18',
  // An S struck through.
  strike: 'M16.5 6.5C15.7 5 14 4 12 4c-2.5 0-4.5 1.5-4.5 3.5 0 1.6 1.2 2.6 3 3.3M16.5 13.8c.3.6.5 1.3.5 2.2 0 2.2-2.2 4-5 4-2.4 0-4.2-1-5.2-2.8M4 12h16',
  // A U over its line.
  underline: 'M7 4v7a5 5 0 0 0 10 0V4M5 20.5h14',
  // A sticky note with a turned corner.
  note: 'M4 4h16v11l-5 5H4zM15 20v-5h5M8 9h8M8 12.5h5',
  // A rubber stamp.
  stamp: 'M9.5 4h5v4.5c0 1.5 1 2.5 2.5 3l2 .5v3H5v-3l2-.5c1.5-.5 2.5-1.5 2.5-3zM5 19.5h14',
  // A calendar page.
  date: 'M4 6h16v14H4zM4 10h16M8 3.5v4M16 3.5v4M8 14h2M14 14h2M8 17h2',
  // A T with a text cursor beside it.
  edittext: 'M3.5 7V5h10v2M8.5 5v14M6.5 19h4M17.5 8v11M15.5 8h4M15.5 19h4',
  // Lines of text with one blacked out.
  redact: 'M4 6h16M4 18h16M4 10h16v4H4zM8 10l-4 4M13 10l-4 4M18 10l-4 4',
  // A dimension line between its extension lines.
  length: 'M4 12h16M4 8v8M20 8v8M7 10l-3 2 3 2M17 10l3 2-3 2',
  // A path of lengths with its two ends marked.
  path: 'M4 18l5-7 5 4 6-8M2.5 16.5l3 3M18.5 5.5l3 3',
  // A hatched area.
  area: 'M4 5h16v14H4zM4 12l7-7M4 19L18 5M11 19l9-9',
  count: `${dot(7, 8, 2.5)}${dot(17, 8, 2.5)}${dot(12, 16.5, 2.5)}`,
  // Two arms and the arc between them.
  angle: 'M20 19H4L15 6M9 19a5 5 0 0 0-1.8-3.8',
  // A circle with its centre and radius.
  radius: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18zM12 12l6.4-6.4M12 12h.01',
  // The snapping marker: a crosshair on a point.
  snap: 'M12 3v4M12 17v4M3 12h4M17 12h4M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z',
};

const SHARED: Record<string, IconName> = {
  tick: 'check',
  cross: 'close',
  sign: 'signature',
  calibrate: 'ruler',
};

/** Whether the tool row has an icon for this button id. */
export const hasToolIcon = (id: string): boolean => id in DRAWN || id in SHARED;

/** The icon of a tool-row button (a tool id, or "sign" and "snap"). */
export function ToolIcon({ id }: { id: string }) {
  const shared = SHARED[id];
  if (shared) return <Icon name={shared} />;
  return <OutlineIcon d={DRAWN[id]} />;
}
