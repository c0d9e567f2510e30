// A back-end answer a panel shows: asked again whenever `key` changes, null
// until it comes, and a late answer for an earlier key is dropped.
import { useEffect, useState } from 'react';

export function useReply<T>(ask: () => Promise<T>, onFail: (e: unknown) => T | null, key: string): T | null {
  const [value, setValue] = useState<T | null>(null);
  useEffect(() => {
    let live = true;
    ask().then(
      (v) => live && setValue(() => v),
      (e) => live && setValue(() => onFail(e)),
    );
    return () => {
      live = false;
    };
  }, [key]);
  return value;
}
