// The parts the document dialogs share, as utility classes; each keeps its
// own name too, which tests and the frame's rules find it by.
export const NOTE = 'note text-muted text-[12px]';
export const PROBLEM = 'problem text-danger text-[13px] mt-1.5 mx-0 mb-0';
export const CHOICE = 'choice flex gap-2 items-start my-2';
export const FIELDS = 'fields flex flex-col gap-1.5 mt-1 mr-0 mb-2 ml-6';
export const HINT_TEXT = 'hint-text block text-muted text-[12px]';
