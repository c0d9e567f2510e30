// What the window shows with no PDF open: open and combine, four drop tiles
// and the recent files.
import { useEffect, useState } from 'react';
import { fileName } from '@velmo/paths';
import { Icon, type IconName } from '../base/Icon';
import { homeAction, openPath, pickAndCombine, pickAndOpen, type HomeKind } from '../base/actions';
import { invoke, isDesktop } from '../base/bridge';
import { useStore } from '../base/store';

const TILES: { kind: HomeKind; icon: IconName; title: string; line: string }[] = [
  { kind: 'combine', icon: 'combine', title: 'Combine', line: 'into one PDF' },
  { kind: 'compress', icon: 'save', title: 'Compress', line: 'make it smaller' },
  { kind: 'sign', icon: 'signature', title: 'Sign', line: 'add a signature' },
  { kind: 'images', icon: 'image', title: 'Images to PDF', line: 'one page each' },
];

/** Which recent files are still there; a failed check counts them all as there. */
function useExisting(recent: string[]): boolean[] {
  const [exist, setExist] = useState<{ list: string[]; exist: boolean[] } | null>(null);
  useEffect(() => {
    if (!isDesktop || !recent.length) return;
    let live = true;
    invoke<boolean[]>('paths_exist', { paths: recent })
      .then((e) => live && setExist({ list: recent, exist: e }))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [recent]);
  return exist && exist.list === recent ? exist.exist : recent.map(() => true);
}

export function Home() {
  const opening = useStore((s) => s.opening);
  const recent = useStore((s) => s.recent);
  const exist = useExisting(recent);
  return (
    <div className="home scroll-thin flex-1 overflow-auto px-14 py-12 grid grid-cols-[minmax(0,1fr)_320px] gap-12 content-start">
      <div>
        <div className="kicker text-[12px] font-semibold tracking-[0.08em] text-blue-text">A LITTLE LESS PDF FUSS</div>
        <h1 className="text-[40px] leading-[1.1] mt-2 mb-3">
          Every PDF.
          <br />
          A little easier.
        </h1>
        <p className="lead text-muted text-[15px] max-w-[520px]">Read it. Make a note. Put pages in order. Your files never leave this computer.</p>
        <p className="lead text-muted text-[15px] max-w-[520px]">
          Drop PDFs or images anywhere in this window, or press <span className="m-kbd">Ctrl O</span>.
        </p>
        <div className="buttons flex gap-3 mt-5 mb-7">
          <button type="button" className="m-btn primary big" disabled={!!opening} onClick={() => void pickAndOpen()}>
            {opening ? <span className="spinner m-spin" aria-hidden /> : <Icon name="open" />}
            {opening ? 'Opening PDF…' : 'Open PDF'}
          </button>
          <button type="button" className="m-btn big" title="Combine PDFs and images into one PDF" onClick={() => void pickAndCombine()}>
            <Icon name="combine" />
            Combine files
          </button>
        </div>
        <div className="tiles grid grid-cols-4 gap-3" role="group" aria-label="Drop files here to">
          {TILES.map((t) => (
            <button
              key={t.kind}
              type="button"
              className="tile flex flex-col gap-1 p-4 rounded-xl border-[1.5px] border-dashed border-line hover:border-blue bg-surface text-left [font:inherit] text-inherit cursor-pointer"
              data-drop={t.kind}
              title={`Drop files here, or click to choose: ${t.title.toLowerCase()}`}
              onClick={() => void homeAction(t.kind)}
            >
              <Icon name={t.icon} size={22} />
              <span className="tile-title font-semibold">{t.title}</span>
              <span className="tile-line text-muted text-[12px]">{t.line}</span>
            </button>
          ))}
        </div>
      </div>
      <div className="plan bg-blue rounded-2xl p-8 flex items-center justify-center" aria-hidden>
        <div className="sheet bg-white text-[#181d28] w-[200px] h-[260px] -rotate-4 rounded-sm p-5 [box-shadow:0_10px_30px_#0003] text-[12px]">
          <div style={{ fontWeight: 700 }}>A little plan</div>
          <div style={{ fontSize: 10, color: '#5b6474', letterSpacing: '0.08em' }}>FOR A GOOD WEEK</div>
          {[90, 70, 80, 55, 75, 60].map((w, i) => (
            <div key={i} className="bar h-1.5 bg-[#d6dae2] rounded-[3px] my-2" style={{ width: `${w}%` }} />
          ))}
          <div style={{ fontSize: 28, fontWeight: 700, color: '#2855f9', marginTop: 16 }}>01</div>
        </div>
      </div>
      {recent.length > 0 && (
        <section className="recent col-span-full">
          <h2 className="text-[12px] tracking-[0.08em] text-muted mt-0 mb-2">RECENT</h2>
          <ul className="list-none m-0 p-0 grid grid-cols-2 gap-x-4 gap-y-1">
            {recent.map((path, i) => {
              const gone = exist[i] === false;
              const busy = opening === path;
              return (
                <li key={path} className={opening && !busy ? 'dim opacity-50' : undefined}>
                  <button
                    type="button"
                    className={`${gone ? 'gone opacity-55 ' : ''}w-full flex items-center gap-2.5 p-2 border-0 rounded-lg bg-transparent text-inherit [font:inherit] text-left cursor-pointer enabled:hover:bg-surface-2`}
                    disabled={!!opening}
                    title={gone ? `${path}\nMoved or deleted. Click to remove it from this list.` : path}
                    onClick={() => void openPath(path)}
                  >
                    {busy ? <span className="spinner m-spin" aria-hidden /> : <Icon name="file" />}
                    <span style={{ minWidth: 0 }}>
                      <div className={`name font-medium${gone ? ' line-through' : ''}`}>{fileName(path)}</div>
                      <div className="where text-muted text-[12px] truncate">{gone ? 'Moved or deleted' : path}</div>
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
        </section>
      )}
      <div className="local-note col-span-full flex gap-2 items-center text-muted text-[13px]">
        <Icon name="shield" />
        Local only. No account, no tracking, nothing uploaded.
      </div>
    </div>
  );
}
