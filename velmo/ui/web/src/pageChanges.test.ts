import { describe, expect, it } from 'vitest';
import { pageChange, withStablePages } from './pageChanges';

/** A promise with its resolver, to order the answers by hand. */
function later<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('pictures and page changes', () => {
  it('asks at once while no page change runs', async () => {
    const asked: string[] = [];
    const picture = withStablePages(1, async () => {
      asked.push('render');
      return 'sheet';
    });
    expect(asked).toEqual(['render']);
    expect(await picture).toBe('sheet');
  });

  it('waits for a page change on its way before asking', async () => {
    const edit = later<string>();
    const order: string[] = [];
    const change = pageChange(2, () => edit.promise);
    const picture = withStablePages(2, async () => {
      order.push('render asked');
      return 'sheet';
    });
    await Promise.resolve();
    expect(order).toEqual([]);
    order.push('edit answered');
    edit.resolve('done');
    await change;
    expect(await picture).toBe('sheet');
    expect(order).toEqual(['edit answered', 'render asked']);
  });

  it('asks again when a page change started while the picture was drawn', async () => {
    const first = later<string>();
    const edit = later<string>();
    let asks = 0;
    const picture = withStablePages(3, () => {
      asks += 1;
      return asks === 1 ? first.promise : Promise.resolve('sheet after the edit');
    });
    const change = pageChange(3, () => edit.promise);
    first.resolve('sheet before the edit');
    edit.resolve('done');
    await change;
    expect(await picture).toBe('sheet after the edit');
    expect(asks).toBe(2);
  });

  it('a failed page change still lets pictures through', async () => {
    await expect(pageChange(4, () => Promise.reject(new Error('refused')))).rejects.toThrow('refused');
    expect(await withStablePages(4, async () => 'sheet')).toBe('sheet');
  });
});
