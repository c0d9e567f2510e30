// Shown while no drawing is open: the open button, the drop boxes, the recent files.
import { Icon, type IconName } from './ContextMenu';
import { openPath, pickAndOpen } from './actions';
import { featureControl } from './features';
import { homeAction, type DropBox } from './handover';
import { fileName } from './paths';
import { useStore } from './store';

const BOXES: { kind: DropBox; icon: IconName; title: string; sub: string }[] = [
  { kind: 'combine', icon: 'pages', title: 'Combine', sub: 'PDFs and pictures' },
  { kind: 'compare', icon: 'compare', title: 'Compare', sub: 'two revisions' },
  { kind: 'compress', icon: 'file', title: 'Compress', sub: 'a smaller file' },
  { kind: 'sign', icon: 'signature', title: 'Sign', sub: 'add a signature' },
  { kind: 'images', icon: 'image', title: 'Pictures to PDF', sub: 'one page each' },
];

const CARDS = [
  ['Review the detail', 'Clouds, callouts and notes beside the sheet, numbered for the review.'],
  ['Measure with context', 'Set the page scale once, then snap to the drawing to measure.'],
  ['Track the changes', 'Overlay the last revision and cloud what changed.'],
];

export function StartScreen() {
  const opening = useStore((s) => s.opening);
  const recent = useStore((s) => s.recent);
  const build = useStore((s) => s.build);
  return (
    <section className="start scroll-thin" aria-labelledby="start-title">
      <div className="start-intro">
        <p className="start-kicker m-label">DRAWING REVIEW + MARKUP</p>
        <h1 id="start-title" className="start-title">
          Clear plans.
          <br />
          Clear next steps.
        </h1>
        <p className="start-lead">Review the detail. Measure what matters. Keep the next decision in view.</p>
        <div className="start-open">
          <button type="button" className="m-btn primary big" disabled={opening !== null} onClick={() => void pickAndOpen()}>
            {opening !== null ? (
              <>
                <span className="m-spin spinner" aria-hidden />
                Opening…
              </>
            ) : (
              'Open drawings'
            )}
          </button>
          <span className="start-or">
            or drop PDFs here · <span className="m-kbd">Ctrl O</span>
          </span>
        </div>
        <div className="start-boxes" role="group" aria-label="Drop files here to">
          {BOXES.map((b) => (
            <button
              key={b.kind}
              type="button"
              className="start-box"
              data-drop-box={b.kind}
              {...featureControl(b.kind, `Drop files here, or click to choose them: ${b.title.toLowerCase()}`, () => {
                void homeAction(b.kind);
              })}
            >
              <Icon name={b.icon} size={22} />
              <span className="start-box-title">{b.title}</span>
              <span className="start-box-sub">{b.sub}</span>
            </button>
          ))}
        </div>
        {recent.length > 0 && (
          <section className="start-recent" aria-labelledby="recent-title">
            <h2 id="recent-title" className="m-label">
              Recent
            </h2>
            {recent.map((p) => (
              <button key={p} type="button" className="recent-item" onClick={() => void openPath(p)}>
                <span className="recent-name">{fileName(p)}</span>
                <span className="recent-path">{p}</span>
              </button>
            ))}
          </section>
        )}
      </div>
      <div className="start-side">
        <div className="start-art">
          <img src="brand/architectural-plan-review.svg" alt="" width={960} height={680} draggable={false} />
        </div>
        <div className="start-cards">
          {CARDS.map(([title, text]) => (
            <div key={title} className="start-card">
              <h3>{title}</h3>
              <p>{text}</p>
            </div>
          ))}
        </div>
      </div>
      <footer className="start-foot">
        <Icon name="shield" size={15} />
        <span>Local only. No account, no tracking, your drawings never leave this computer.</span>
        <span className="start-version" data-testid="version">
          {build ? `Version ${build.version}` : ''}
        </span>
      </footer>
    </section>
  );
}
