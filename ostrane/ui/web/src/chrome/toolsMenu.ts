// The entries of the toolbar's Tools menu: each a tool with a line saying what it does.
import type { DropEntry } from '@velmo/menus/DropMenu';
import { pickAndCombine } from '../base/actions';
import { invoke, isDesktop } from '../base/bridge';
import { fillMyDetails, makeFillable } from '../forms/formFilling';
import { flatten } from '../pages/pageTools';
import { attachFiles } from '../pages/railActions';
import { startRedacting } from '../redact/RedactTools';
import { setState, toastError } from '../base/store';

const dialog = (name: string) => () => setState({ dialog: name });

export function toolsEntries(): DropEntry[] {
  return [
    { id: 'protect', label: 'Protect', note: 'Password to open, restrict printing or copying', icon: 'lock', run: dialog('protect') },
    { id: 'redact', label: 'Redact', note: 'Mark text, areas or patterns, then remove them for good', icon: 'shield', run: startRedacting },
    { id: 'sanitize', label: 'Remove hidden information', note: 'Details, comments, scripts, attachments before you share', icon: 'shield', run: dialog('sanitize') },
    { id: 'optimize', label: 'Reduce file size', note: 'Lossless, with a before and after preview', icon: 'save', run: dialog('optimize') },
    { id: 'flatten', label: 'Flatten', note: 'Make comments and form fields part of the page', icon: 'pages', run: () => void flatten() },
    { id: 'marks', label: 'Header, footer and page numbers', note: 'Also Bates numbering', icon: 'list', run: dialog('marks') },
    { id: 'watermark', label: 'Watermark', note: 'Your own text or logo, over or behind', icon: 'signature', run: dialog('watermark') },
    { id: 'background', label: 'Page background', note: 'A soft colour behind every page', icon: 'fitPage', run: dialog('background') },
    { id: 'ocr', label: 'Recognise text (OCR)', note: 'Make scanned pages searchable, on this computer', icon: 'zoomIn', run: dialog('ocr') },
    { id: 'crop', label: 'Crop pages', note: 'Margins, or remove white margins automatically', icon: 'fit', run: dialog('crop') },
    { id: 'labels', label: 'Number pages', note: 'Page labels like i, ii, iii then 1, 2, 3', icon: 'list', run: dialog('labels') },
    { id: 'attach', label: 'Attach a file', note: 'Embed a spreadsheet, photo or source file', icon: 'file', run: () => void attachFiles() },
    { id: 'fillable', label: 'Make this form fillable', note: 'Finds blank lines and boxes so you can type on them', icon: 'list', run: () => void makeFillable() },
    { id: 'details', label: 'Fill in my details', note: 'Name, email, phone and address into a form', icon: 'info', run: () => void fillMyDetails() },
    { id: 'combine', label: 'Combine files', note: 'PDFs and images into one new PDF', icon: 'combine', run: () => void pickAndCombine() },
    { id: 'compare', label: 'Compare files', note: 'What changed between two versions, side by side', icon: 'compare', run: dialog('compare') },
    { id: 'split', label: 'Split or extract pages', note: 'Open the Pages view', icon: 'pages', run: () => setState({ mode: 'pages' }) },
    { id: 'export', label: 'Export', note: 'Pages as PNG or JPEG images, or all the text', icon: 'image', run: dialog('export') },
    { id: 'print', label: 'Print', note: 'Ctrl+P', icon: 'printer', run: dialog('print') },
    { id: 'properties', label: 'Document properties', note: 'Title, author, size, security', icon: 'info', run: dialog('properties') },
    {
      id: 'default-app',
      label: 'Make Ostrane the default PDF app',
      note: 'Opens your system settings to set it',
      icon: 'open',
      disabled: !isDesktop,
      run: () => void invoke('open_default_apps').catch(toastError),
    },
  ];
}
