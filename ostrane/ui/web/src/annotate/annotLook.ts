// The looks the annotate tools share, as utility classes.

/** The frame of a menu that drops from a button of the annotate tool row. */
export const ANNOT_MENU = 'annot-menu absolute top-full left-0 z-30 flex flex-col gap-1 p-2 bg-surface text-text border border-line rounded-lg [box-shadow:0_6px_24px_#0003]';

/** A box being dragged out over the page, in the accent. */
export const DRAGGED_BOX = 'border border-dashed border-blue bg-[color-mix(in_srgb,var(--blue)_8%,transparent)]';
