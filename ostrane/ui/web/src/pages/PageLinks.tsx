// The links of a page as clickable areas: a link to a page shows it, a link to
// an address is opened in the browser only once the user agrees.
import { useEffect, useState } from 'react';
import { errText, invoke, type PageRef } from '../base/bridge';
import { jumpTo, showToast, type Doc } from '../base/store';
import type { Rect } from '../base/toolState';

export interface PageLink {
  rect: Rect;
  /** The index of the page it goes to, or null. */
  page: number | null;
  uri: string | null;
}

/** The link's tooltip: its address, or the page it goes to. */
export function linkTitle(link: PageLink): string {
  if (link.uri) return link.uri;
  return link.page !== null ? `Go to page ${link.page + 1}` : 'Link';
}

export function openLinkAsked(uri: string): void {
  showToast('info', 'Open this link in your browser?', uri, {
    label: 'Open',
    run: () => void invoke('open_link', { uri }).catch((e) => showToast('error', "Couldn't open the link", errText(e))),
  });
}

export function followLink(doc: Doc, link: PageLink): void {
  if (link.uri) openLinkAsked(link.uri);
  else if (link.page !== null && link.page >= 0 && link.page < doc.pages.length) jumpTo(doc.id, link.page);
}

/** The page's links, asked again when the page or the mode changes. */
function useLinks(doc: number, page: PageRef, mode: string): PageLink[] {
  const [links, setLinks] = useState<PageLink[]>([]);
  useEffect(() => {
    let live = true;
    setLinks([]);
    invoke<PageLink[]>('page_links', { doc, uid: page.uid }).then(
      (found) => live && setLinks(found),
      () => live && setLinks([]),
    );
    return () => {
      live = false;
    };
  }, [doc, page.uid, page.rev, mode]);
  return links;
}

export function PageLinks({ doc, page, zoom, mode }: { doc: Doc; page: PageRef; zoom: number; mode: string }) {
  const links = useLinks(doc.id, page, mode);
  return (
    <>
      {links.map((link, i) => (
        <a
          key={i}
          className="page-link absolute cursor-pointer"
          data-link={i}
          href={link.uri ?? '#'}
          title={linkTitle(link)}
          style={{ left: link.rect[0] * zoom, top: link.rect[1] * zoom, width: link.rect[2] * zoom, height: link.rect[3] * zoom }}
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            e.preventDefault();
            followLink(doc, link);
          }}
        />
      ))}
    </>
  );
}
