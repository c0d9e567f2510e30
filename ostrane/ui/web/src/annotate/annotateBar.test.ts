import { beforeEach, describe, expect, it } from 'vitest';
import { pictureSize } from './annotShapes';
import { canvasPixelAt } from './colourPicking';
import { keptPixels } from './PicturePlacing';
import { rgbOfHex } from './ColourMenu';
import { opacityEdit } from './OpacitySlider';
import { loadSaved, savedWith, storedText, type SavedSignature } from './savedSignatures';
import { fakeShell } from '../testing/fakeShell';
import { loadToolPrefs, pickColor, resetTools, setTool, toolState, withRecent, type Rgb } from '../base/toolState';

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe('recent colours', () => {
  beforeEach(() => {
    resetTools();
    fakeShell.reset();
  });

  it('puts the newest first, each colour once by value, at most six', () => {
    const colours: Rgb[] = [[1, 2, 3], [4, 5, 6], [7, 8, 9], [10, 11, 12], [13, 14, 15], [16, 17, 18]];
    const full = colours.reduce<Rgb[]>((list, c) => withRecent(list, c), []);
    expect(full).toEqual([...colours].reverse());
    // An equal colour that is another array still counts as the same one.
    expect(withRecent(full, [7, 8, 9])).toEqual([[7, 8, 9], [16, 17, 18], [13, 14, 15], [10, 11, 12], [4, 5, 6], [1, 2, 3]]);
    expect(withRecent(full, [0, 0, 0])).toEqual([[0, 0, 0], ...[...colours].reverse().slice(0, 5)]);
  });

  it('picking sets the highlight colour for the highlight tool, else the colour, and ends picking', async () => {
    setTool({ tool: 'highlight', picking: true });
    pickColor([80, 180, 255]);
    expect(toolState()).toMatchObject({ highlight: [80, 180, 255], color: [220, 38, 38], picking: false, recent: [[80, 180, 255]] });
    setTool({ tool: 'draw', picking: true });
    pickColor([24, 29, 40]);
    expect(toolState()).toMatchObject({ highlight: [80, 180, 255], color: [24, 29, 40], picking: false, recent: [[24, 29, 40], [80, 180, 255]] });
    await flush();
    expect(fakeShell.called('set_settings').at(-1)).toEqual({ patch: { recentColors: [[24, 29, 40], [80, 180, 255]] } });
  });

  it('reads back only real colours, and the current tool takes its remembered opacity', () => {
    setTool({ tool: 'highlight' });
    loadToolPrefs({ recentColors: [[1, 2, 3], [1, 2], [0, 0, 256], 'red', [9, 9, 9]], toolOpacity: { highlight: 0.6, draw: 3 } });
    expect(toolState()).toMatchObject({ recent: [[1, 2, 3], [9, 9, 9]], opacityFor: { highlight: 0.6 }, opacity: 0.6 });
  });

  it('reads "#rrggbb" from the colour chooser', () => {
    expect(rgbOfHex('#2855f9')).toEqual([40, 85, 249]);
    expect(rgbOfHex('2855f9')).toBeNull();
  });
});

describe('the page pixel under the pointer', () => {
  it('maps the shown canvas onto its own pixels', () => {
    const box = { left: 100, top: 50, width: 300, height: 400 };
    const pixels = { width: 600, height: 800 };
    expect(canvasPixelAt(box, pixels, 100, 50)).toEqual([0, 0]);
    expect(canvasPixelAt(box, pixels, 250.7, 250.2)).toEqual([301, 400]);
    expect(canvasPixelAt(box, pixels, 99, 60)[0]).toBeLessThan(0);
  });
});

describe('opacity of a selected annotation', () => {
  const selected = (color: unknown, opacity = 0.5) => ({ uid: 4, id: 'S1', info: { id: 'S1', kind: 'square', rect: [0, 0, 10, 10] as [number, number, number, number], movable: true, color, opacity } });

  it.each([
    [0.5, 0.5, null],
    [0.5, 0.504, null],
    [0.5, 0.496, null],
    [0.5, 0.8, [40, 85, 249, 204]],
    [0.5, 0.1, [40, 85, 249, 26]],
  ])('from %f to %f sends %j', (from, to, color) => {
    const change = opacityEdit(selected([40, 85, 249, 128]), from, to);
    expect(change && change.color).toEqual(color);
  });

  it('sends the whole edit, in black for an annotation without colour', () => {
    expect(opacityEdit(selected(null), 1, 0.25)).toEqual({ kind: 'updateAnnot', uid: 4, id: 'S1', color: [0, 0, 0, 64] });
  });
});

describe('saved signatures', () => {
  const item = (n: number): SavedSignature => ({ png: `p${n}`, w: n, h: 1, kind: n % 2 ? 'signature' : 'initials' });

  it('a seventh drops the oldest; an empty list is stored as nothing', () => {
    const six = [6, 5, 4, 3, 2, 1].map(item);
    expect(savedWith(six, item(7)).map((s) => s.w)).toEqual([7, 6, 5, 4, 3, 2]);
    expect(storedText([])).toBeNull();
    expect(JSON.parse(storedText([item(1)])!)).toEqual([item(1)]);
  });

  const store = (secure: string | null, settings: Record<string, unknown>) => {
    const writes: [string, unknown][] = [];
    return {
      writes,
      secureGet: async () => secure,
      secureSet: async (_: string, v: string | null) => void writes.push(['secure', v]),
      getSettings: async () => settings,
      setSettings: async (p: Record<string, unknown>) => void writes.push(['settings', p]),
    };
  };

  it('moves a list left in the settings into the protected store once', async () => {
    const old = [item(1), item(2)];
    const s = store(null, { signatures: old });
    expect(await loadSaved(s)).toEqual(old);
    expect(s.writes).toEqual([
      ['secure', JSON.stringify(old)],
      ['settings', { signatures: null }],
    ]);
  });

  it('prefers the protected store, and reads a broken one as empty', async () => {
    const s = store(JSON.stringify([item(3)]), { signatures: [item(1)] });
    expect(await loadSaved(s)).toEqual([item(3)]);
    expect(await loadSaved(store('{oops', {}))).toEqual([]);
    const none = store(null, { signatures: [] });
    expect(await loadSaved(none)).toEqual([]);
    expect(none.writes).toEqual([]);
    expect(s.writes).toEqual([]);
  });
});

describe('a placed picture', () => {
  it('is kept at most 2000 pixels a side and placed at most 240 points wide', () => {
    expect(keptPixels(4000, 3000)).toEqual({ w: 2000, h: 1500 });
    expect(keptPixels(1200, 3000)).toEqual({ w: 800, h: 2000 });
    expect(keptPixels(80, 40)).toEqual({ w: 80, h: 40 });
    expect(pictureSize(4000, 3000)).toEqual({ w: 240, h: 180 });
    expect(pictureSize(80, 40)).toEqual({ w: 60, h: 30 });
  });
});
