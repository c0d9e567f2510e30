// The icon set: 24-unit line drawings in the current text colour, shared by
// every front end of the suite.

const ICONS = {
  alert: 'M12 3l9.5 17h-19zM12 10v4.5M12 17.5v.5',
  bookmark: 'M7 3h10v18l-5-4-5 4z',
  check: 'M5 12.5l4.5 4.5L19 7.5',
  chevronDown: 'M6 9l6 6 6-6',
  combine: 'M4 4h7v7H4zM13 13h7v7h-7zM15 4h5v5M20 4l-6 6M9 20H4v-5M4 20l6-6',
  copy: 'M9 9h11v11H9zM5 15H4V4h11v1',
  export: 'M12 15V3M7.5 7.5L12 3l4.5 4.5M5 13v7h14v-7',
  fit: 'M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5',
  history: 'M3.5 12a8.5 8.5 0 1 0 2.5-6M3 4v4.5h4.5M12 7.5V12l3 2',
  list: 'M9 6h11M9 12h11M9 18h11M4.5 6h.01M4.5 12h.01M4.5 18h.01',
  panel: 'M3 4h18v16H3zM15 4v16',
  printer: 'M7 9V3h10v6M7 17H4v-8h16v8h-3M7 14h10v7H7z',
  rail: 'M3 4h18v16H3zM9 4v16',
  read: 'M3 5h6a3 3 0 0 1 3 3v12a2.5 2.5 0 0 0-2.5-2.5H3zM21 5h-6a3 3 0 0 0-3 3v12a2.5 2.5 0 0 1 2.5-2.5H21z',
  restart: 'M20 12a8 8 0 1 1-2.3-5.7M20 4v5h-5',
  ruler: 'M3 15.5L15.5 3 21 8.5 8.5 21zM7 11.5l2 2M10 8.5l2 2M13 5.5l2 2',
  save: 'M5 3h11l3 3v15H5zM8 3v5h7V3M8 21v-7h8v7',
  zoomIn: 'M10.5 4a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13zM15.5 15.5L21 21M10.5 7.5v6M7.5 10.5h6',
  zoomOut: 'M10.5 4a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13zM15.5 15.5L21 21M7.5 10.5h6',
  chevronLeft: 'M15 6l-6 6 6 6',
  chevronRight: 'M9 6l6 6-6 6',
  close: 'M6 6l12 12M18 6L6 18',
  command: 'M4 6h16M4 12h16M4 18h10',
  compare: 'M4 5h7v14H4zM13 5h7v14h-7M8 9v6M16 9v6',
  contrast: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 3v18',
  fitPage: 'M6 3h12v18H6zM9 7h6M9 11h6M9 15h4',
  file: 'M6 3h8l4 4v14H6zM14 3v4h4',
  folder: 'M3 6h6l2 2h10v11H3z',
  gear: 'M12 8.5a3.5 3.5 0 1 0 0 7 3.5 3.5 0 0 0 0-7zM12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1',
  image: 'M3 5h18v14H3zM3 16l5-5 4 4 3-3 6 6M15.5 9.5h.01',
  info: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 11v6M12 7.5v.5',
  lock: 'M6 11h12v10H6zM8.5 11V8a3.5 3.5 0 0 1 7 0v3',
  minus: 'M5 12h14',
  moon: 'M20 14.5A8 8 0 0 1 9.5 4 8 8 0 1 0 20 14.5z',
  open: 'M3 7h6l2 2h10v10H3zM12 17v-6M9 13.5l3-3 3 3',
  pages: 'M8 3h11v14H8zM5 7v14h11',
  plus: 'M12 5v14M5 12h14',
  present: 'M3 4h18v12H3zM12 16v4M8 21h8M10 8v4l3.5-2z',
  redo: 'M15 5l4 4-4 4M19 9H9a5 5 0 0 0 0 10h3',
  screen: 'M3 4h18v12H3zM8 20h8M12 16v4',
  sheet: 'M3 6h18v12H3zM7 10h4M7 13h7',
  shield: 'M12 3l8 3v6c0 4.5-3.4 8-8 9-4.6-1-8-4.5-8-9V6z',
  signature: 'M3 17c3-6 5-9 6-8s-2 8 0 8 3-5 4-5 1 4 3 4 3-2 5-2M3 21h18',
  speaker: 'M4 9h4l5-4v14l-5-4H4zM16.5 9a4 4 0 0 1 0 6M19 6.5a7.5 7.5 0 0 1 0 11',
  splitView: 'M3 4h18v16H3zM12 4v16',
  stop: 'M6 6h12v12H6z',
  twoPages: 'M3 5h8v14H3zM13 5h8v14h-8',
  sun: 'M12 8a4 4 0 1 0 0 8 4 4 0 0 0 0-8zM12 2v2M12 20v2M2 12h2M20 12h2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4',
  undo: 'M9 5L5 9l4 4M5 9h10a5 5 0 0 1 0 10h-3',
} as const;

export type IconName = keyof typeof ICONS;

export function Icon({ name, size = 18, strokeWidth = 1.75 }: { name: IconName; size?: number; strokeWidth?: number }) {
  return (
    <svg
      viewBox="0 0 24 24"
      width={size}
      height={size}
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden
    >
      <path d={ICONS[name]} />
    </svg>
  );
}
