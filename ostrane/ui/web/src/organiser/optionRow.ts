/** A row of a dialog's choices: the split's ways, the comparison's sides. */
export const OPTION_ROW = 'split-choice flex items-center gap-2 my-1.5';
