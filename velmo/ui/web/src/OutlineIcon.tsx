// One outline drawing on the 24-unit grid of the page's icon set, in the
// current text colour; the toolbar's drawn icons all go through it.
export function OutlineIcon({ d }: { d: string }) {
  return (
    <svg
      viewBox="0 0 24 24"
      width={18}
      height={18}
      fill="none"
      stroke="currentColor"
      strokeWidth={1.75}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden
    >
      <path d={d} />
    </svg>
  );
}
