// What the main toolbar shows at a window width. The toolbar is one row that
// must never scroll or clip, so each optional word or control comes in only
// from the width at which everything before it still fits.

export interface ToolbarShows {
  /** Below 900 pixels: the narrow form, with the More menu instead of Export review. */
  narrow: boolean;
  /** Sign, Undo, Redo and the Review panel toggle. */
  editing: boolean;
  /** The words beside the mode icons. */
  modeWords: boolean;
  /** The words beside the Sheet / Document icons. */
  viewWords: boolean;
  /** The Undo history button. */
  undoHistory: boolean;
  /** The word on the Export review button. */
  exportWord: boolean;
  /** The word "Page scale" before the scale itself. */
  scaleWord: boolean;
  /** The word on the Sign button. */
  signWord: boolean;
  /** The words beside the icons of the tool row under the toolbar. */
  toolWords: boolean;
}

export function toolbarShows(winW: number): ToolbarShows {
  return {
    narrow: winW < 900,
    editing: winW >= 640,
    modeWords: winW >= 1439,
    viewWords: winW >= 1536,
    undoHistory: winW >= 1536,
    exportWord: winW >= 1400,
    scaleWord: winW >= 1600,
    signWord: winW >= 1680,
    toolWords: winW >= 1536,
  };
}
