// The shadow under a sheet, drawn from slices of a picture of
// --sheet-shadow (.sheet-shadow-slices) in a box of its own just behind it.
// Drawing without a GPU, WebKit blurs a box-shadow as large as a sheet afresh
// in every frame that touches it, about a tenth of a second each time, while
// stretching the slices costs next to nothing.

/** How far the shadow's box reaches past the sheet on each side (the slices' margin). */
const SHADOW_REACH = 60;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const shadowBox = (sheet: Box): Box => ({
  left: sheet.left - SHADOW_REACH,
  top: sheet.top - SHADOW_REACH,
  width: sheet.width + 2 * SHADOW_REACH,
  height: sheet.height + 2 * SHADOW_REACH,
});

/** Goes just before the opaque element of `sheet`'s box, which covers the slices' inner part. */
export function SheetShadow({ sheet }: { sheet: Box }) {
  return <div className="sheet-shadow-slices" style={shadowBox(sheet)} aria-hidden />;
}
