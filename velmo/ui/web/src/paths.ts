// Path identity and file names. Linux paths are case-sensitive, so two files
// are the same when their canonical paths are equal with letter case kept.
// The page cannot resolve links; it folds the spelling (repeated or trailing
// slashes, "." and ".." parts) the way the file system would.

/** The identity of a path: its lexically canonical form, case kept. */
export function pathKey(path: string): string {
  const absolute = path.startsWith('/');
  const parts: string[] = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (parts.length && parts[parts.length - 1] !== '..') parts.pop();
      else if (!absolute) parts.push(part);
      continue;
    }
    parts.push(part);
  }
  const joined = parts.join('/');
  return absolute ? `/${joined}` : joined || '.';
}

export const samePath = (a: string, b: string): boolean => pathKey(a) === pathKey(b);

/** The last component of a path. */
export function fileName(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  return trimmed.slice(trimmed.lastIndexOf('/') + 1) || path;
}

/**
 * The file name offered when saving an attachment: the last part of its
 * stored name, which comes from the file and may be a path such as
 * "../../x.txt". A name that would start the dialog in another folder
 * ("..", ".", or nothing) is offered as "attachment".
 */
export function attachmentFileName(name: string): string {
  const base = fileName(name);
  return base === '' || base === '.' || base === '..' || base.includes('/') ? 'attachment' : base;
}

/** Lower-cased text after the last dot of the file name, "" when there is none. */
export function extension(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

export const isPdfPath = (path: string): boolean => path.toLowerCase().endsWith('.pdf');

/** The path with a final ".pdf" (any case) replaced by the given ending. */
export const replacePdfEnding = (path: string, ending: string): string => path.replace(/\.pdf$/i, '') + ending;

/** Keeps the first of paths that name the same file. */
export function uniquePaths(paths: string[]): string[] {
  const seen = new Set<string>();
  return paths.filter((p) => {
    const key = pathKey(p);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}
