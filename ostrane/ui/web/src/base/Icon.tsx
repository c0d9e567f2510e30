// The editor's icons: outline drawings on a 24 × 24 grid in the text colour.
const PATHS = {
  open: 'M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z',
  plus: 'M12 5v14M5 12h14',
  close: 'M6 6l12 12M18 6L6 18',
  search: 'M10.5 4a6.5 6.5 0 1 1 0 13 6.5 6.5 0 0 1 0-13zM15.5 15.5L20 20',
  zoomIn: 'M10.5 4a6.5 6.5 0 1 1 0 13 6.5 6.5 0 0 1 0-13zM15.5 15.5L20 20M10.5 8v5M8 10.5h5',
  zoomOut: 'M10.5 4a6.5 6.5 0 1 1 0 13 6.5 6.5 0 0 1 0-13zM15.5 15.5L20 20M8 10.5h5',
  fitWidth: 'M4 5v14M20 5v14M8 12h8M10 9.5L7.5 12 10 14.5M14 9.5l2.5 2.5-2.5 2.5',
  fitPage: 'M7 3h10a1 1 0 0 1 1 1v16a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1zM9 8h6M9 12h6M9 16h4',
  chevUp: 'M6 15l6-6 6 6',
  chevDown: 'M6 9l6 6 6-6',
  chevLeft: 'M15 6l-6 6 6 6',
  chevRight: 'M9 6l6 6-6 6',
  rail: 'M4 5h16v14H4zM9 5v14',
  sun: 'M12 8a4 4 0 1 1 0 8 4 4 0 0 1 0-8zM12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4',
  moon: 'M20 14.5A8 8 0 0 1 9.5 4 8 8 0 1 0 20 14.5z',
  system: 'M3 5h18v11H3zM8 20h8M12 16v4',
  command: 'M9 6a3 3 0 1 0-3 3h12a3 3 0 1 0-3-3v12a3 3 0 1 0 3-3H6a3 3 0 1 0 3 3z',
  read: 'M3 6c3-1.5 6-1.5 9 0v13c-3-1.5-6-1.5-9 0zM21 6c-3-1.5-6-1.5-9 0v13c3-1.5 6-1.5 9 0z',
  annotate: 'M4 20l4-1 11-11-3-3L5 16zM14 7l3 3',
  pages: 'M8 3h9a2 2 0 0 1 2 2v12M5 7h9a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V8a1 1 0 0 1 1-1z',
  save: 'M5 3h11l4 4v12a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a1 1 0 0 1 1-1zM8 3v5h7V3M8 21v-7h8v7',
  lock: 'M6 11h12v9H6zM8 11V8a4 4 0 0 1 8 0v3',
  shield: 'M12 3l7 3v5c0 4.5-3 8-7 10-4-2-7-5.5-7-10V6z',
  file: 'M6 3h8l5 5v12a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1zM14 3v5h5',
  check: 'M5 12.5l4.5 4.5L19 7',
  info: 'M12 3a9 9 0 1 1 0 18 9 9 0 0 1 0-18zM12 11v6M12 7.5v.5',
  alert: 'M12 3l9.5 17h-19zM12 10v4.5M12 17.5v.5',
  key: 'M8 10a4 4 0 1 1 0 .01zM11.5 12.5L20 21M16 17l2-2',
  arrowRight: 'M4 12h16M14 6l6 6-6 6',
  undo: 'M9 7L4 12l5 5M4 12h11a5 5 0 0 1 0 10h-2',
  redo: 'M15 7l5 5-5 5M20 12H9a5 5 0 0 0 0 10h2',
  rotateCcw: 'M4 4v6h6M5 14a8 8 0 1 0 1.5-7.5L4 10',
  rotateCw: 'M20 4v6h-6M19 14a8 8 0 1 1-1.5-7.5L20 10',
  copy: 'M9 9h11v11H9zM5 15H4V4h11v1',
  trash: 'M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6',
  filePlus: 'M6 3h8l5 5v12a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1zM14 3v5h5M12 11v6M9 14h6',
  extract: 'M6 3h8l5 5v12a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1zM12 17v-7M9 13l3-3 3 3',
  split: 'M4 4h7v16H4zM13 4h7v16h-7',
  combine: 'M4 4h7v7H4zM13 13h7v7h-7zM11 7.5h4.5V13M13 16.5H8.5V11',
  more: 'M5 12h.01M12 12h.01M19 12h.01',
  pointer: 'M5 3l14 8-6 1.5L10 19z',
  highlighter: 'M9 14l-3 3v3h3l3-3M9 14l7-10 4 4-10 7zM4 21h16',
  underline: 'M7 4v7a5 5 0 0 0 10 0V4M5 20h14',
  strike: 'M5 12h14M16 7a4 3 0 0 0-8 0c0 3 8 2 8 6a4 3 0 0 1-8 0',
  note: 'M4 4h16v12l-4 4H4zM16 20v-4h4',
  type: 'M5 6V4h14v2M12 4v16M9 20h6',
  pencil: 'M4 20l1-4L16 5l3 3L8 19zM14 7l3 3',
  callout: 'M4 4h16v11H10l-4 4v-4H4z',
  eyedropper: 'M14 4l6 6-2 2-6-6zM12 8l-7 7v4h4l7-7',
  square: 'M5 5h14v14H5z',
  circle: 'M12 4a8 8 0 1 1 0 16 8 8 0 0 1 0-16z',
  line: 'M5 19L19 5',
  arrow: 'M5 19L19 5M10 5h9v9',
  stamp: 'M9 4h6l-1 7h-4zM5 14h14v3H5zM7 20h10',
  signature: 'M3 17c3-6 5-9 7-9 3 0-3 9 0 9 2 0 3-3 5-3s1 3 3 3M3 21h18',
  image: 'M4 5h16v14H4zM4 16l5-5 4 4 3-3 4 4M15 9h.01',
  printer: 'M7 9V3h10v6M7 17H4v-8h16v8h-3M7 14h10v7H7z',
  bookmark: 'M6 3h12v18l-6-5-6 5z',
  layers: 'M12 3l9 5-9 5-9-5zM3 13l9 5 9-5',
  calendar: 'M4 6h16v14H4zM4 10h16M8 3v5M16 3v5',
  comments: 'M4 5h16v11H9l-5 4z',
  clip: 'M20 11l-8.5 8.5a5 5 0 0 1-7-7L13 4a3.5 3.5 0 0 1 5 5l-8.5 8.5a2 2 0 0 1-3-3L14 7',
  present: 'M3 4h18v12H3zM12 16v4M8 20h8M10 8l4 2-4 2z',
  speaker: 'M4 9h4l5-4v14l-5-4H4zM16.5 9a4 4 0 0 1 0 6M19 6.5a7.5 7.5 0 0 1 0 11',
  twoPages: 'M3 5h8v14H3zM13 5h8v14h-8z',
  crop: 'M6 2v16h16M2 6h16v16',
  user: 'M12 4a4 4 0 1 1 0 8 4 4 0 0 1 0-8zM4 21a8 8 0 0 1 16 0',
  pause: 'M8 5v14M16 5v14',
  play: 'M7 4l13 8-13 8z',
  stop: 'M6 6h12v12H6z',
  redact: 'M4 6h16M4 12h7M14 10h6v4h-6zM4 18h16',
} as const;

export type IconName = keyof typeof PATHS;

export function Icon({ name, size = 20 }: { name: IconName; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden
      focusable="false"
    >
      <path d={PATHS[name]} />
    </svg>
  );
}
