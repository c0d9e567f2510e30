/** The frame of a panel in the pages rail: bookmarks, their editor, attachments. */
export const RAIL_PANEL = 'rail-panel flex-1 flex flex-col gap-2 p-2.5 overflow-y-auto text-[13px]';
