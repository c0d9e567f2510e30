// What the window shows with no PDF open: open and combine, four drop tiles
// and the recent files.
import { useEffect, useState } from 'react';
import { fileName } from '@velmo/paths';
import { Icon, type IconName } from './Icon';
import { homeAction, openPath, pickAndCombine, pickAndOpen, type HomeKind } from './actions';
import { invoke, isDesktop } from './bridge';
import { useStore } from './store';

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
    <div className="home scroll-thin">
      <div>
        <div className="kicker">A LITTLE LESS PDF FUSS</div>
        <h1>
          Every PDF.
          <br />
          A little easier.
        </h1>
        <p className="lead">Read it. Make a note. Put pages in order. Your files never leave this computer.</p>
        <p className="lead">
          Drop PDFs or images anywhere in this window, or press <span className="m-kbd">Ctrl O</span>.
        </p>
        <div className="buttons">
          <button type="button" className="m-btn primary big" disabled={!!opening} onClick={() => void pickAndOpen()}>
            {opening ? <span className="spinner m-spin" aria-hidden /> : <Icon name="open" />}
            {opening ? 'Opening PDF…' : 'Open PDF'}
          </button>
          <button type="button" className="m-btn big" title="Combine PDFs and images into one PDF" onClick={() => void pickAndCombine()}>
            <Icon name="combine" />
            Combine files
          </button>
        </div>
        <div className="tiles" role="group" aria-label="Drop files here to">
          {TILES.map((t) => (
            <button
              key={t.kind}
              type="button"
              className="tile"
              data-drop={t.kind}
              title={`Drop files here, or click to choose: ${t.title.toLowerCase()}`}
              onClick={() => void homeAction(t.kind)}
            >
              <Icon name={t.icon} size={22} />
              <span className="tile-title">{t.title}</span>
              <span className="tile-line">{t.line}</span>
            </button>
          ))}
        </div>
      </div>
      <div className="plan" aria-hidden>
        <div className="sheet">
          <div style={{ fontWeight: 700 }}>A little plan</div>
          <div style={{ fontSize: 10, color: '#5b6474', letterSpacing: '0.08em' }}>FOR A GOOD WEEK</div>
          {[90, 70, 80, 55, 75, 60].map((w, i) => (
            <div key={i} className="bar" style={{ width: `${w}%` }} />
          ))}
          <div style={{ fontSize: 28, fontWeight: 700, color: '#2855f9', marginTop: 16 }}>01</div>
        </div>
      </div>
      {recent.length > 0 && (
        <section className="recent">
          <h2>RECENT</h2>
          <ul>
            {recent.map((path, i) => {
              const gone = exist[i] === false;
              const busy = opening === path;
              return (
                <li key={path} className={opening && !busy ? 'dim' : undefined}>
                  <button
                    type="button"
                    className={gone ? 'gone' : undefined}
                    disabled={!!opening}
                    title={gone ? `${path}\nMoved or deleted. Click to remove it from this list.` : path}
                    onClick={() => void openPath(path)}
                  >
                    {busy ? <span className="spinner m-spin" aria-hidden /> : <Icon name="file" />}
                    <span style={{ minWidth: 0 }}>
                      <div className="name">{fileName(path)}</div>
                      <div className="where">{gone ? 'Moved or deleted' : path}</div>
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
        </section>
      )}
      <div className="local-note">
        <Icon name="shield" />
        Local only. No account, no tracking, nothing uploaded.
      </div>
    </div>
  );
}
