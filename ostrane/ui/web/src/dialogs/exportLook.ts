// The parts the Save as and Print dialogs share, as utility classes on their own names.
export const EXPORT_HINT = 'export-hint text-muted text-[0.85em]';
export const EXPORT_RESOLUTION = 'export-resolution flex items-center gap-2 my-2';
export const EXPORT_ERROR = 'export-error text-danger mt-1.5 mx-0 mb-0';
