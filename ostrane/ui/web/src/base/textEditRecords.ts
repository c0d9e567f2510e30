// The records of in-place text editing: the back end's layout of an edited
// paragraph, a page's editable blocks, and the open text edit the store keeps.
export interface TextEditLine {
  start: number;
  end: number;
  xs: number[];
  top: number;
  bottom: number;
}

export interface TextEditLayout {
  uid: number;
  text: string;
  lines: TextEditLine[];
  rect: [number, number, number, number];
  font: string;
  substitute: string | null;
  fit: number | null;
}

export interface TextBlock {
  objects: number[];
  rect: [number, number, number, number];
}

export interface OpenTextEdit {
  doc: number;
  uid: number;
  /** The text as characters, so a character outside the basic plane counts as one. */
  chars: string[];
  caret: number;
  anchor: number;
  layout: TextEditLayout;
  /** Earlier texts, newest last. */
  undo: string[];
  goalX: number | null;
  /** The text the back end last accepted. */
  accepted: string;
}
