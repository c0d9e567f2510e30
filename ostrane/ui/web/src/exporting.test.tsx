import { act } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { App } from './App';
import { freshDoc } from './base/actions';
import { pixelWidth, printPage } from './dialogs/exporting';
import { getState, setState } from './base/store';
import { docState } from './testing/docs';
import { fakeShell } from './testing/fakeShell';
import { framesOnNextTick, freshRoot, type Mounted, settle } from './testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;
let root: Root;
const flush = () => settle();

beforeEach(() => {
  ({ host, root } = mounted = freshRoot(() => {
    framesOnNextTick();
  }));
});
afterEach(async () => {
  await mounted.unmount();
});

async function openDialog(dialog: string) {
  const doc = freshDoc(docState(3, '/d/Site plan.pdf'));
  setState({ ready: true, docs: [doc], active: doc.id, dialog });
  await act(async () => root.render(<App />));
  await flush();
  return doc;
}

const button = (text: string) => [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;

describe('the export dialog', () => {
  it('offers the five types, and pictures go to the chosen folder at the chosen resolution', async () => {
    const doc = await openDialog('export');
    const labels = [...host.querySelectorAll('.export-type')].map((l) => l.textContent);
    expect(labels).toEqual([
      'PDFThe whole document as a PDF',
      'Images (PNG)Sharp, larger files',
      'Images (JPEG)Smaller files, for photos and scans',
      'Images (TIFF)Lossless, for archives and print shops',
      'TextAll the text, page by page',
    ]);
    expect(host.querySelector<HTMLSelectElement>('.export-resolution select')).toBeNull();
    await act(async () => host.querySelectorAll<HTMLInputElement>('.export-type input')[2].click());
    const select = host.querySelector<HTMLSelectElement>('.export-resolution select')!;
    expect([...select.options].map((o) => o.text)).toEqual(['72 dpi (screen)', '150 dpi', '300 dpi (print)', '600 dpi']);
    expect(select.value).toBe('150');
    fakeShell.answer('plugin:dialog|open', () => '/out');
    fakeShell.answer('export_images', (a) => (a.uids as number[]).length);
    await act(async () => button('Save images…').click());
    await flush();
    expect(fakeShell.called('plugin:dialog|open')).toEqual([{ directory: true, title: 'Choose a folder for the images' }]);
    expect(fakeShell.called('export_images')).toEqual([{ doc: doc.id, uids: doc.pages.map((p) => p.uid), dir: '/out', format: 'jpg', dpi: 150 }]);
    expect(getState().toasts.map((t) => [t.title, t.body])).toEqual([[`${doc.pages.length} images exported`, '/out']]);
    expect(getState().busy).toBeNull();
    expect(getState().dialog).toBeNull();
  });

  it('exports pictures of the chosen pages only; a bad range holds back picture export but not the PDF', async () => {
    const doc = await openDialog('export');
    const ranges = () => host.querySelector<HTMLInputElement>('input[aria-label="Page ranges"]');
    expect(ranges()).toBeNull();
    await act(async () => host.querySelectorAll<HTMLInputElement>('.export-type input')[1].click());
    const type = async (text: string) => {
      const input = ranges()!;
      await act(async () => {
        input.focus();
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
    };
    await type('3-1');
    expect(host.querySelector('.export-error')?.textContent).toBe('"3-1" is backwards: write it as 1-3');
    expect(button('Save images…').disabled).toBe(true);
    await act(async () => host.querySelectorAll<HTMLInputElement>('.export-type input')[0].click());
    expect(button('Save as…').disabled).toBe(false);
    await act(async () => host.querySelectorAll<HTMLInputElement>('.export-type input')[1].click());
    await type('2-3');
    fakeShell.answer('plugin:dialog|open', () => '/out');
    fakeShell.answer('export_images', (a) => (a.uids as number[]).length);
    await act(async () => button('Save images…').click());
    await flush();
    expect(fakeShell.called('export_images')).toEqual([{ doc: doc.id, uids: [doc.pages[1].uid, doc.pages[2].uid], dir: '/out', format: 'png', dpi: 150 }]);
  });

  it('writes text beside the document and reports a failure with its reason', async () => {
    const doc = await openDialog('export');
    await act(async () => host.querySelectorAll<HTMLInputElement>('.export-type input')[4].click());
    fakeShell.answer('plugin:dialog|save', () => '/d/Site plan.txt');
    fakeShell.answer('export_text', () => {
      throw 'Permission denied';
    });
    await act(async () => button('Save text…').click());
    await flush();
    expect(fakeShell.called('plugin:dialog|save')[0]).toMatchObject({ defaultPath: '/d/Site plan.txt' });
    expect(fakeShell.called('export_text')).toEqual([{ doc: doc.id, dest: '/d/Site plan.txt' }]);
    expect(getState().toasts.map((t) => [t.title, t.body])).toEqual([['Export stopped', 'Permission denied']]);
    expect(getState().busy).toBeNull();
  });
});

describe('printing', () => {
  it('draws pages at the chosen resolution, one picture to a sheet', () => {
    expect(pixelWidth({ uid: 1, rev: 0, w: 612, h: 792 }, 200)).toBe(1700);
    expect(pixelWidth({ uid: 1, rev: 0, w: 2592, h: 1728 }, 150)).toBe(5400);
    const html = printPage('Plan.pdf', ['blob:a', 'blob:b']);
    expect(html).toContain('@page { margin: 0; }');
    expect(html.match(/<img /g)).toHaveLength(2);
    expect(html.match(/class="break"/g)).toHaveLength(1);
  });

  it('offers three qualities with Standard first chosen', async () => {
    await openDialog('print');
    const select = host.querySelector<HTMLSelectElement>('.export-resolution select')!;
    expect([...select.options].map((o) => o.text)).toEqual(['Draft (150 dpi)', 'Standard (200 dpi)', 'High (300 dpi)']);
    expect(select.value).toBe('200');
    expect(host.textContent).toContain('system print dialog');
  });
  it('prints the pages the page menu left for it', async () => {
    setState({ presetPages: [2] });
    await openDialog('print');
    expect(host.querySelector<HTMLInputElement>('input[aria-label="Page ranges"]')!.value).toBe('3');
    expect(getState().presetPages).toBeNull();
    expect(button('Continue').disabled).toBe(false);
  });
});
