// What the user is shown of a failed call.

/** Display text of any rejection: an error's message, else the value itself. */
export function errText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e !== null && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string') {
    return (e as { message: string }).message;
  }
  return String(e);
}
