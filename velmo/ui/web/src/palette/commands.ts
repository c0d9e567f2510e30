// Every command of the page, in the order the palette breaks ties in and the
// shortcuts dialog lists them. Each runs an action that belongs to its own area;
// a command whose feature is not built yet answers that it is not there yet.
import {
  attachFile,
  bookmarkHere,
  closeDoc,
  combine,
  picturesToPdf,
  pickAndOpen,
  redo,
  reopenClosed,
  repairActive,
  save,
  saveAs,
  saveCopy,
  savePictures,
  emailCopy,
  setDocView,
  setReopenTabs,
  setSetting,
  showHistory,
  showWordCount,
  toggleList,
  togglePanel,
  togglePin,
  undo,
  afterCommits,
} from '../actions';
import { chooseCompare, closeCompare, runTextCompare, setCompareKind } from '../compare';
import { present, setLayout, setPageTheme, toggleRuler, toggleSplit } from '../docview/readingActions';
import { whenReady, type Feature } from '../features';
import { openFind } from '../find';
import {
  copySelection,
  cutSelection,
  deleteSelection,
  duplicateSelection,
  pasteMarkups,
  setTool,
} from '../markup/editing';
import {
  deleteBlankPages,
  deletePages,
  duplicate,
  insertBlank,
  insertFiles,
  openPageDialog,
  replaceWithFile,
  rotate,
  targetPages,
  uprightLandscape,
} from '../pages';
import { saveAsNewPdf } from '../output/split';
import { exportList } from '../panels/exportList';
import { openDetailsEditor } from '../DocToolDialogs';
import { fillMyDetails, makeFillable, toggleHighlightFields } from '../forms/forms';
import { openStampMaker } from '../stamps/StampMenu';
import { togglePagesView } from '../pagesview/pagesViewActions';
import { resetToolStyles, showToolStyle } from '../panels/styleActions';
import { readAloud, stopReading } from '../speech';
import { activeDoc, getState, setState, type AppState } from '../store';
import { copyPicture, copyText } from '../output/copy';
import { setTheme } from '../theme';
import { fitSheet, fitWidth, gotoPage, nextSheet, prevSheet, toggleRail, zoomBy, zoomTo } from '../view';
import { checkForUpdatesNow } from '../settings/updates';

export interface PaletteCommand {
  id: string;
  title: string;
  group: string;
  keys?: string;
  needsDoc?: boolean;
  hidden?: (s: AppState) => boolean;
  run: () => void;
}

/** Opens a dialog by its id, once its feature is there. */
export function openDialog(id: string, feature?: Feature): void {
  const open = () => setState({ dialog: id });
  if (feature) whenReady(feature, open);
  else open();
}

const current = () => activeDoc(getState());

/** The uid of the sheet shown, for the page tools that act on one sheet. */
function currentUids(): number[] {
  const d = current();
  const uid = d?.pages[d.page]?.uid;
  return uid === undefined ? [] : [uid];
}

function rotateCurrent(quarterTurns: number): void {
  const d = current();
  if (d && currentUids().length) void rotate(quarterTurns, d.id, currentUids());
}

function toolCommand(tool: string, title: string, group: string, keys?: string, feature?: Feature): PaletteCommand {
  const choose = () => setTool(tool);
  return {
    id: `tool-${tool}`,
    title,
    group,
    ...(keys && { keys }),
    needsDoc: true,
    run: feature ? () => whenReady(feature, choose) : choose,
  };
}

const dialog = (id: string, title: string, group: string, dialogId: string, feature?: Feature, keys?: string): PaletteCommand => ({
  id,
  title,
  group,
  ...(keys && { keys }),
  needsDoc: true,
  run: () => openDialog(dialogId, feature),
});

const flipSnap = () => void setSetting('snap', !getState().settings.snap).catch(() => {});
const flipWheel = () =>
  void setSetting('wheel', getState().settings.wheel === 'zoom' ? 'scroll' : 'zoom').catch(() => {});

async function setUnits(length: 'mm' | 'm' | 'ftIn', area: 'm2' | 'ft2'): Promise<void> {
  await setSetting('lengthUnit', length);
  await setSetting('areaUnit', area);
}

function compareText(): void {
  const d = current();
  whenReady('compare', () => {
    if (d?.compare) {
      setCompareKind('text');
      void runTextCompare();
    } else void chooseCompare('text');
  });
}

/** The command list, in its fixed order. */
export const COMMANDS: readonly PaletteCommand[] = [
  // File
  { id: 'open', title: 'Open drawings…', group: 'File', keys: 'Ctrl O', run: () => void pickAndOpen() },
  { id: 'save', title: 'Save markups', group: 'File', keys: 'Ctrl S', needsDoc: true, run: () => void afterCommits().then(() => save()) },
  { id: 'save-as', title: 'Save as…', group: 'File', needsDoc: true, run: () => void saveAs() },
  { id: 'save-copy', title: 'Save a copy…', group: 'File', keys: 'Ctrl Shift S', needsDoc: true, run: () => void saveCopy() },
  { id: 'export-xlsx', title: 'Export markups list to Excel…', group: 'File', needsDoc: true, run: () => void exportList('xlsx') },
  { id: 'export-pdf', title: 'Export markups summary to PDF…', group: 'File', needsDoc: true, run: () => void exportList('pdf') },
  { id: 'export-csv', title: 'Export markups list to CSV…', group: 'File', needsDoc: true, run: () => void exportList('csv') },
  dialog('print', 'Print…', 'File', 'print', 'print', 'Ctrl P'),
  dialog('export-sheets', 'Export sheets as pictures (PNG, JPEG, TIFF) or text…', 'File', 'exportPages', 'exportPages'),
  dialog('properties', 'Document properties', 'File', 'properties'),
  { id: 'word-count', title: 'Count words', group: 'File', needsDoc: true, run: () => void showWordCount() },
  { id: 'close', title: 'Close drawing', group: 'File', keys: 'Ctrl W', needsDoc: true, run: () => void afterCommits().then(() => closeDoc()) },
  { id: 'reopen-closed', title: 'Reopen closed drawing', group: 'File', keys: 'Ctrl Shift T', run: () => void reopenClosed() },
  {
    id: 'pin',
    title: 'Pin or unpin this tab',
    group: 'File',
    needsDoc: true,
    run: () => {
      const d = current();
      if (d) togglePin(d.id);
    },
  },
  // App
  {
    id: 'reopen-tabs',
    title: 'Reopen my drawings when Velmo starts: on or off',
    group: 'App',
    run: () => setReopenTabs(!getState().reopenTabs),
  },
  // View
  {
    id: 'view-document',
    title: 'Document view: every page in one scroll',
    group: 'View',
    needsDoc: true,
    run: () => whenReady('readingModes', () => setDocView(true)),
  },
  {
    id: 'view-sheet',
    title: 'Sheet view: one sheet at a time',
    group: 'View',
    needsDoc: true,
    run: () => setDocView(false),
  },
  { id: 'layout-single', title: 'Document view: one page at a time', group: 'View', needsDoc: true, run: () => setLayout('single') },
  { id: 'layout-two', title: 'Document view: two pages side by side', group: 'View', needsDoc: true, run: () => setLayout('two') },
  { id: 'layout-cover', title: 'Document view: two pages, cover on its own', group: 'View', needsDoc: true, run: () => setLayout('cover') },
  { id: 'theme-normal', title: 'Pages as printed', group: 'View', needsDoc: true, run: () => setPageTheme('normal') },
  { id: 'theme-night', title: 'Night reading (dark pages)', group: 'View', needsDoc: true, run: () => setPageTheme('night') },
  { id: 'theme-sepia', title: 'Sepia pages', group: 'View', needsDoc: true, run: () => setPageTheme('sepia') },
  { id: 'theme-contrast', title: 'High contrast pages', group: 'View', needsDoc: true, run: () => setPageTheme('contrast') },
  { id: 'ruler', title: 'Reading ruler: on or off', group: 'View', needsDoc: true, run: toggleRuler },
  { id: 'split-view', title: 'Split view: the same document in two panes', group: 'View', needsDoc: true, run: toggleSplit },
  { id: 'present', title: 'Present full screen', group: 'View', keys: 'F5', needsDoc: true, run: present },
  {
    id: 'read-aloud',
    title: 'Read aloud from this page',
    group: 'View',
    needsDoc: true,
    run: () => {
      const d = current();
      if (d) void readAloud(d.id, d.page);
    },
  },
  { id: 'stop-reading', title: 'Stop reading aloud', group: 'View', hidden: (s) => !s.reading, run: stopReading },
  // Edit
  {
    id: 'history',
    title: 'Undo history: go back to any step',
    group: 'Edit',
    keys: 'Ctrl Alt Z',
    needsDoc: true,
    run: () => showHistory(),
  },
  // Document
  { id: 'attach-file', title: 'Attach a file to this PDF…', group: 'Document', needsDoc: true, run: () => void attachFile() },
  // File
  { id: 'images-to-pdf', title: 'Pictures to PDF (one page each)…', group: 'File', run: () => void picturesToPdf() },
  // Pages
  {
    id: 'pages-view',
    title: 'Organise pages (reorder, rotate, insert, delete, extract)',
    group: 'Pages',
    needsDoc: true,
    run: () => togglePagesView(true),
  },
  { id: 'rotate-right', title: 'Rotate sheet right', group: 'Pages', keys: 'Ctrl ]', needsDoc: true, run: () => rotateCurrent(1) },
  { id: 'rotate-left', title: 'Rotate sheet left', group: 'Pages', keys: 'Ctrl [', needsDoc: true, run: () => rotateCurrent(-1) },
  {
    id: 'delete-sheets',
    title: 'Delete sheet (its markups come back with Undo)',
    group: 'Pages',
    needsDoc: true,
    run: () => void deletePages(current()?.id, currentUids()),
  },
  { id: 'duplicate-sheets', title: 'Duplicate sheet', group: 'Pages', needsDoc: true, run: () => void duplicate(current()?.id, currentUids()) },
  {
    id: 'blank-page',
    title: 'Insert a blank page',
    group: 'Pages',
    needsDoc: true,
    run: () => {
      const d = current();
      if (d) void insertBlank(d.id, d.page + 1);
    },
  },
  {
    id: 'insert-files',
    title: 'Insert pages from PDFs or pictures…',
    group: 'Pages',
    needsDoc: true,
    run: () => {
      const d = current();
      if (d) void insertFiles(d.id, d.page + 1);
    },
  },
  {
    id: 'replace-sheets',
    title: 'Replace sheet with a file…',
    group: 'Pages',
    needsDoc: true,
    run: () => void replaceWithFile(current()?.id, currentUids()),
  },
  {
    id: 'extract-sheets',
    title: 'Extract sheets to a new PDF…',
    group: 'Pages',
    needsDoc: true,
    run: () => {
      // The pages view's chosen sheets, else the sheet shown.
      const d = current();
      const uids = d && getState().pagesView ? targetPages(d) : currentUids();
      if (d && uids.length) whenReady('exportPages', () => void saveAsNewPdf(d.id, uids));
    },
  },
  dialog('split', 'Split into several PDFs…', 'Pages', 'split', 'split'),
  { id: 'combine', title: 'Combine PDFs and pictures into one PDF…', group: 'Pages', run: () => void combine() },
  dialog('nup', 'Several sheets to a page, or a booklet…', 'Pages', 'nup', 'nup'),
  { id: 'delete-blank', title: 'Delete blank pages', group: 'Pages', needsDoc: true, run: () => void deleteBlankPages() },
  { id: 'upright', title: 'Turn landscape pages upright', group: 'Pages', needsDoc: true, run: () => void uprightLandscape() },
  { id: 'crop', title: 'Crop sheets or remove white margins…', group: 'Pages', needsDoc: true, run: () => openPageDialog('crop', current()?.id, currentUids()) },
  { id: 'labels', title: 'Number sheets (sheet names)…', group: 'Pages', needsDoc: true, run: () => openPageDialog('labels', current()?.id) },
  { id: 'bookmark-here', title: 'Bookmark this sheet', group: 'Pages', keys: 'Ctrl Shift B', needsDoc: true, run: () => void bookmarkHere() },
  // Forms
  dialog('sign', 'Sign: add a signature or initials (draw, type or a photo)…', 'Forms', 'sign', 'sign'),
  dialog('place-picture', 'Place a picture on the sheet…', 'Forms', 'image', 'stamps'),
  // Document
  toolCommand('edittext', 'Edit text on the sheet (reflows in the same font)', 'Document', undefined, 'editText'),
  // Forms
  toolCommand('tick', 'Tick', 'Forms', undefined, 'stamps'),
  toolCommand('cross', 'Cross', 'Forms', undefined, 'stamps'),
  toolCommand('date', "Today's date", 'Forms', undefined, 'stamps'),
  { id: 'fill-details', title: 'Fill in my details (the form\'s own fields)', group: 'Forms', needsDoc: true, run: () => void fillMyDetails() },
  { id: 'my-details', title: 'My details for forms…', group: 'Forms', run: () => openDialog('profile', 'forms') },
  { id: 'make-fillable', title: 'Make this form fillable', group: 'Forms', needsDoc: true, run: () => void makeFillable() },
  {
    id: 'highlight-fields',
    title: 'Highlight form fields: on or off',
    group: 'Forms',
    run: toggleHighlightFields,
  },
  // Document
  dialog('protect', 'Protect with a password (or remove it)…', 'Document', 'protect'),
  dialog('compress', 'Compress: make the file smaller…', 'Document', 'compress', 'compress'),
  dialog('flatten', 'Flatten markups, comments and form fields into the pages…', 'Document', 'flatten', 'flatten'),
  dialog('marks', 'Headers, footers, page and Bates numbers…', 'Document', 'marks', 'marks'),
  dialog('watermark', 'Add a watermark…', 'Document', 'watermark', 'marks'),
  dialog('background', 'Page background colour…', 'Document', 'background', 'marks'),
  dialog('sanitize', 'Remove hidden information…', 'Document', 'sanitize', 'sanitize'),
  {
    id: 'details',
    title: 'Edit document details (title, author, subject, keywords)…',
    group: 'Document',
    needsDoc: true,
    run: openDetailsEditor,
  },
  {
    id: 'save-pictures',
    title: 'Save every picture in the drawing…',
    group: 'Document',
    needsDoc: true,
    run: () => whenReady('savePictures', () => void savePictures()),
  },
  { id: 'email', title: 'Email a copy…', group: 'Document', needsDoc: true, hidden: (s) => !s.mail, run: () => void emailCopy() },
  {
    id: 'ocr',
    title: 'Recognise text in scanned sheets (OCR)…',
    group: 'Document',
    needsDoc: true,
    hidden: (s) => !s.ocr,
    run: () => openDialog('ocr'),
  },
  { id: 'repair', title: 'Repair this PDF into a new copy', group: 'Document', needsDoc: true, run: () => void repairActive() },
  { id: 'redact', title: 'Redact: mark areas or text to remove', group: 'Document', needsDoc: true, run: () => whenReady('redact', () => setTool('redact')) },
  dialog('redact-find', 'Find and redact (words, expressions, emails, phone numbers…)…', 'Document', 'redactFind', 'redact'),
  dialog('redact-apply', 'Apply redactions and save as a new file…', 'Document', 'redactApply', 'redact'),
  // Edit
  { id: 'undo', title: 'Undo', group: 'Edit', keys: 'Ctrl Z', needsDoc: true, run: () => void undo() },
  { id: 'redo', title: 'Redo', group: 'Edit', keys: 'Ctrl Y', needsDoc: true, run: () => void redo() },
  { id: 'delete', title: 'Delete selected markups', group: 'Edit', keys: 'Del', needsDoc: true, run: () => void deleteSelection() },
  { id: 'copy', title: 'Copy selected markups', group: 'Edit', keys: 'Ctrl C', needsDoc: true, run: () => void copySelection() },
  { id: 'cut', title: 'Cut selected markups', group: 'Edit', keys: 'Ctrl X', needsDoc: true, run: () => void cutSelection() },
  { id: 'paste', title: 'Paste markups (same place on another sheet)', group: 'Edit', keys: 'Ctrl V', needsDoc: true, run: () => void pasteMarkups() },
  { id: 'duplicate', title: 'Duplicate selected markups', group: 'Edit', keys: 'Ctrl D', needsDoc: true, run: () => void duplicateSelection() },
  {
    id: 'copy-picture',
    title: 'Copy as a picture (the sheet, or the selected area)',
    group: 'Edit',
    needsDoc: true,
    run: () => void copyPicture(),
  },
  { id: 'copy-text', title: 'Copy text (the sheet, or under the selection)', group: 'Edit', needsDoc: true, run: () => void copyText() },
  { id: 'select', title: 'Select', group: 'Edit', keys: 'V', needsDoc: true, run: () => setTool('select') },
  // Markup
  toolCommand('cloud', 'Cloud', 'Markup', 'C'),
  toolCommand('callout', 'Callout', 'Markup', 'Q'),
  toolCommand('text', 'Text box', 'Markup', 'T'),
  toolCommand('arrow', 'Arrow', 'Markup', 'A'),
  toolCommand('line', 'Line', 'Markup', 'L'),
  toolCommand('rect', 'Rectangle', 'Markup', 'R'),
  toolCommand('ellipse', 'Ellipse', 'Markup', 'E'),
  toolCommand('polyline', 'Polyline', 'Markup', 'I'),
  toolCommand('polygon', 'Polygon', 'Markup', 'G'),
  toolCommand('pen', 'Pen', 'Markup', 'P'),
  toolCommand('highlight', 'Highlight', 'Markup', 'H'),
  toolCommand('strike', 'Strike through text', 'Markup'),
  toolCommand('underline', 'Underline text', 'Markup', 'U'),
  toolCommand('note', 'Note pin', 'Markup', 'N'),
  toolCommand('stamp', 'Stamp (Approved, Reviewed, Rejected…)', 'Markup', 'B', 'stamps'),
  {
    id: 'stamp-make',
    title: 'Make your own stamp…',
    group: 'Markup',
    needsDoc: true,
    run: openStampMaker,
  },
  {
    id: 'tool-style',
    title: 'Tool style: colour, line type, ends, fill, fonts, saved styles',
    group: 'Markup',
    needsDoc: true,
    run: showToolStyle,
  },
  { id: 'styles-reset', title: 'Reset every tool to the Velmo style', group: 'Markup', run: resetToolStyles },
  // Measure
  toolCommand('length', 'Measure length', 'Measure', 'D'),
  toolCommand('path', 'Measure polylength', 'Measure', 'Shift D'),
  toolCommand('area', 'Measure area', 'Measure', 'Shift A'),
  toolCommand('count', 'Count', 'Measure', 'K'),
  toolCommand('angle', 'Measure angle', 'Measure', 'Shift G'),
  toolCommand('radius', 'Measure radius', 'Measure'),
  toolCommand('calibrate', 'Calibrate scale from the drawing', 'Measure', undefined, 'scale'),
  dialog('scale', 'Set page scale…', 'Measure', 'scale', 'scale'),
  { id: 'snap', title: 'Turn snapping on or off', group: 'Measure', keys: 'S', run: flipSnap },
  { id: 'units-metric', title: 'Units: millimetres and square metres', group: 'Measure', run: () => void setUnits('mm', 'm2').catch(() => {}) },
  { id: 'units-m', title: 'Units: metres and square metres', group: 'Measure', run: () => void setUnits('m', 'm2').catch(() => {}) },
  { id: 'units-imperial', title: 'Units: feet-inches and square feet', group: 'Measure', run: () => void setUnits('ftIn', 'ft2').catch(() => {}) },
  // Compare
  { id: 'compare', title: 'Compare with a previous revision…', group: 'Compare', needsDoc: true, run: () => whenReady('compare', () => void chooseCompare()) },
  { id: 'compare-text', title: 'Compare the text with another PDF (whole documents)…', group: 'Compare', needsDoc: true, run: compareText },
  {
    id: 'compare-drawing',
    title: 'Compare: show drawing changes',
    group: 'Compare',
    needsDoc: true,
    run: () =>
      whenReady('compare', () => {
        if (current()?.compare) setCompareKind('drawing');
        else void chooseCompare('drawing');
      }),
  },
  { id: 'compare-stop', title: 'Stop comparing', group: 'Compare', needsDoc: true, run: () => closeCompare() },
  // Navigate
  { id: 'next', title: 'Next sheet', group: 'Navigate', keys: 'Page Down', needsDoc: true, run: nextSheet },
  { id: 'prev', title: 'Previous sheet', group: 'Navigate', keys: 'Page Up', needsDoc: true, run: prevSheet },
  { id: 'find', title: 'Find text in the set', group: 'Navigate', keys: 'Ctrl F', needsDoc: true, run: openFind },
  {
    id: 'find-list',
    title: 'Find: show all results in a list',
    group: 'Navigate',
    needsDoc: true,
    run: () => {
      setState({ findList: true });
      openFind();
    },
  },
  // View
  { id: 'fit', title: 'Fit sheet', group: 'View', keys: 'Ctrl 0', needsDoc: true, run: () => fitSheet() },
  { id: 'zoom-in', title: 'Zoom in', group: 'View', keys: 'Ctrl =', needsDoc: true, run: () => zoomBy(1.25) },
  { id: 'zoom-out', title: 'Zoom out', group: 'View', keys: 'Ctrl -', needsDoc: true, run: () => zoomBy(0.8) },
  { id: 'actual', title: 'Zoom to 100%', group: 'View', keys: 'Ctrl 1', needsDoc: true, run: () => zoomTo(1) },
  { id: 'fit-width', title: 'Fit width', group: 'View', needsDoc: true, run: () => fitWidth() },
  { id: 'zoom-50', title: 'Zoom to 50%', group: 'View', needsDoc: true, run: () => zoomTo(0.5) },
  { id: 'zoom-200', title: 'Zoom to 200%', group: 'View', needsDoc: true, run: () => zoomTo(2) },
  { id: 'zoom-400', title: 'Zoom to 400%', group: 'View', needsDoc: true, run: () => zoomTo(4) },
  { id: 'rail', title: 'Show or hide sheets', group: 'View', keys: 'Ctrl B', run: toggleRail },
  { id: 'list', title: 'Show or hide the markups list', group: 'View', keys: 'Ctrl L', run: toggleList },
  { id: 'panel', title: 'Show or hide the review panel', group: 'View', keys: 'Ctrl .', run: togglePanel },
  { id: 'wheel', title: 'Mouse wheel: switch between zoom and scroll', group: 'View', run: flipWheel },
  // App
  { id: 'theme-light', title: 'Theme: light', group: 'App', run: () => setTheme('light') },
  { id: 'theme-dark', title: 'Theme: dark', group: 'App', run: () => setTheme('dark') },
  { id: 'theme-system', title: 'Theme: match system', group: 'App', run: () => setTheme('system') },
  { id: 'name', title: 'Change your name on markups', group: 'App', run: () => setState({ onboarding: true }) },
  { id: 'welcome', title: 'Show the setup again', group: 'App', run: () => setState({ onboarding: true }) },
  { id: 'settings', title: 'Settings…', group: 'App', run: () => openDialog('settings', 'settings') },
  {
    id: 'update-check',
    title: 'Check for updates',
    group: 'App',
    hidden: (s) => !s.build?.updates,
    run: () => void checkForUpdatesNow(),
  },
  { id: 'shortcuts', title: 'Keyboard shortcuts', group: 'App', keys: '?', run: () => openDialog('shortcuts') },
  { id: 'about', title: 'About Velmo', group: 'App', run: () => openDialog('about') },
];

/** The commands offered now: those needing a drawing only with one open, and none that are hidden. */
export function offeredCommands(s: AppState, commands: readonly PaletteCommand[] = COMMANDS): PaletteCommand[] {
  const hasDoc = activeDoc(s) !== null;
  return commands.filter((c) => (hasDoc || !c.needsDoc) && !c.hidden?.(s));
}

/** A jump to a sheet, made while typing. */
export function jumpCommand(index: number, name: string): PaletteCommand {
  return { id: `sheet-${index}`, title: `Go to sheet ${name}`, group: 'Navigate', run: () => gotoPage(index) };
}
