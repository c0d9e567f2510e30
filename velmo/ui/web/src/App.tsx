// The window content: title bar, the main area (start screen or the active
// drawing), and what lies over everything (messages, prompts, menus, the drop
// frame and the busy spinner).
import { Component, useEffect, type ReactNode } from 'react';
import { ContextMenu, Icon } from './ContextMenu';
import { save } from './actions';
import { closeMenu, openCustomise, useMenu } from './menuHost';
import { visibleItems } from './menus/visibleItems';
import { PageDialogHost } from './PageDialogs';
import { DocToolDialogs } from './DocToolDialogs';
import { CloseGuard, PasswordPrompt } from './Prompts';
import { MarkupListHost } from './panels/MarkupList';
import { ReviewPanel } from './panels/ReviewPanel';
import { Rail } from './Rail';
import { MainArea } from './docview/MainArea';
import { StartScreen } from './StartScreen';
import { StatusBar } from './StatusBar';
import { TitleBar } from './TitleBar';
import { Toasts } from './Toasts';
import { ToolBar } from './markup/ToolBar';
import { MainToolbar } from './menus/MainToolbar';
import { CompareBar } from './CompareView';
import { FindPanel, ReadingBar } from './FindBar';
import { activeDoc, getState, isNarrow, setState, useStore, type DocState } from './store';
import { later, WhenDeferred } from './later';

// Not needed for the first sheet: loaded once it has painted.
const CustomiseDialogHost = later(() => import('./menus/CustomiseDialog'), (m) => m.CustomiseDialogHost);
const PaletteHost = later(() => import('./palette/Palette'), (m) => m.PaletteHost);
const ShortcutsDialogHost = later(() => import('./palette/ShortcutsDialog'), (m) => m.ShortcutsDialogHost);
const AboutDialogHost = later(() => import('./settings/AboutDialog'), (m) => m.AboutDialogHost);
const OnboardingHost = later(() => import('./settings/Onboarding'), (m) => m.OnboardingHost);
const SettingsDialogHost = later(() => import('./settings/SettingsDialog'), (m) => m.SettingsDialogHost);
const OutputDialogs = later(() => import('./output/OutputDialogs'), (m) => m.OutputDialogs);
const ScaleDialogHost = later(() => import('./scale/ScaleDialog'), (m) => m.ScaleDialogHost);
const Presenter = later(() => import('./docview/Presenter'), (m) => m.Presenter);
const OcrDialogHost = later(() => import('./OcrDialog'), (m) => m.OcrDialogHost);
const ScanOffer = later(() => import('./OcrDialog'), (m) => m.ScanOffer);
const SigningDialogs = later(() => import('./stamps/SigningDialogs'), (m) => m.SigningDialogs);
const FormDialogs = later(() => import('./forms/FormOffer'), (m) => m.FormDialogs);
const FormOffer = later(() => import('./forms/FormOffer'), (m) => m.FormOffer);
const RedactBar = later(() => import('./redact/RedactBar'), (m) => m.RedactBar);
const RedactDialogs = later(() => import('./redact/RedactDialogs'), (m) => m.RedactDialogs);

export function App() {
  return (
    <CrashScreen>
      <div className="app">
        <TitleBar />
        <Main />
        <StatusBar />
        <DropFrame />
        <Toasts />
        <PasswordPrompt />
        <CloseGuard />
        <ScaleDialogHost />
        <PageDialogHost />
        <OcrDialogHost />
        <DocToolDialogs />
        <SettingsDialogHost />
        <AboutDialogHost />
        <ShortcutsDialogHost />
        <OnboardingHost />
        <PaletteHost />
        <SigningDialogs />
        <FormDialogs />
        <OutputDialogs />
        <RedactDialogs />
        <MenuHost />
        <Presenter />
        <CustomiseDialogHost />
        <Busy />
      </div>
    </CrashScreen>
  );
}

function Main() {
  const doc = useStore(activeDoc);
  const ready = useStore((s) => s.ready);
  const startupOpening = useStore((s) => s.startupOpening);
  if (!ready || (!doc && startupOpening)) return <main className="app-main" />;
  return <main className="app-main">{doc ? <Workspace doc={doc} /> : <StartScreen />}</main>;
}

function Workspace({ doc }: { doc: DocState }) {
  const narrow = useStore(isNarrow);
  const rail = useStore((s) => s.rail);
  const overlay = useStore((s) => s.overlay);
  const mode = useStore((s) => s.mode);
  const panel = useStore((s) => s.panel);

  // Comparing needs a comparison of the document shown.
  useEffect(() => {
    if (mode === 'compare' && !doc.compare) setState({ mode: 'select', tool: 'select' });
  }, [mode, doc.compare]);

  return (
    <div className="workspace">
      {/* The main bar fills in once the first sheet is on screen: its first render and layout would hold it up. */}
      <WhenDeferred standIn={<div className="toolbar main-toolbar" aria-busy="true" />}>
        <MainToolbar doc={doc} />
      </WhenDeferred>
      <ToolBar doc={doc} />
      <CompareBar doc={doc} />
      <div className="workspace-row">
        {/* So do the sheets' rail and the review panel. */}
        {rail && !narrow && (
          <WhenDeferred standIn={<aside className="rail" aria-busy="true" />}>
            <Rail doc={doc} />
          </WhenDeferred>
        )}
        <div className="centre">
          <div className="viewing">
            <MainArea doc={doc} />
            <Banner doc={doc} />
            <FindPanel doc={doc} />
            <ReadingBar />
            <ScanOffer doc={doc} />
            <FormOffer doc={doc} />
            <RedactBar doc={doc} />
          </div>
          <MarkupListHost doc={doc} />
        </div>
        {panel && !narrow && (
          <WhenDeferred standIn={<aside className="review-panel" aria-busy="true" />}>
            <ReviewPanel doc={doc} />
          </WhenDeferred>
        )}
        {narrow && overlay === 'rail' && (
          <div className="overlay-backdrop" onPointerDown={() => setState({ overlay: null })}>
            <div className="overlay left" onPointerDown={(e) => e.stopPropagation()}>
              <Rail doc={doc} />
            </div>
          </div>
        )}
        {narrow && overlay === 'panel' && (
          <div className="overlay-backdrop" onPointerDown={() => setState({ overlay: null })}>
            <div className="overlay right" onPointerDown={(e) => e.stopPropagation()}>
              <ReviewPanel doc={doc} />
            </div>
          </div>
        )}
      </div>
    </div>
  );
}

function Banner({ doc }: { doc: DocState }) {
  const pagesView = useStore((s) => s.pagesView);
  const { load, readonly, dirty } = doc.meta;
  let text: string | null = null;
  if (load.state === 'failed') text = `Viewing only: ${load.reason ?? ''}`;
  else if (readonly) text = readonly;
  else if (doc.guard && (pagesView || dirty)) text = doc.guard;
  return text ? (
    <div className="doc-banner" role="status">
      {text}
    </div>
  ) : null;
}

function DropFrame() {
  const dragging = useStore((s) => s.dragging);
  const hasDoc = useStore((s) => s.active !== null);
  if (!dragging) return null;
  return hasDoc ? (
    <div className="drop-frame doc">
      <Icon name="open" size={28} />
      <span>Drop drawings to open</span>
    </div>
  ) : (
    <div className="drop-frame start">
      <span>Drop on a box below, or anywhere to open</span>
    </div>
  );
}

function Busy() {
  const busy = useStore((s) => s.busy);
  if (!busy) return null;
  return (
    <div className="busy" role="alert" aria-busy="true">
      <div className="busy-card">
        <span className="m-spin spinner" aria-hidden />
        {busy}
      </div>
    </div>
  );
}

function MenuHost() {
  const menu = useMenu((m) => m.menu);
  const hidden = useMenu((m) => (menu ? m.hidden[menu.kind] : undefined));
  if (!menu) return null;
  return (
    <ContextMenu
      key={`${menu.kind}-${menu.x}-${menu.y}`}
      x={menu.x}
      y={menu.y}
      items={visibleItems(menu.items, hidden ?? [])}
      label={menu.label}
      title={menu.label}
      rightMargin={menu.rightMargin}
      onClose={closeMenu}
      onCustomise={() => openCustomise({ kind: menu.kind, title: menu.label, items: menu.items })}
    />
  );
}

// ---------------------------------------------------------------------------
// Crash screen: drawing the page failed; offer to save before reloading.

class CrashScreen extends Component<{ children: ReactNode }, { error: Error | null }> {
  state = { error: null as Error | null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error) {
    console.error(error);
  }

  render() {
    return this.state.error ? <Crash error={this.state.error} /> : this.props.children;
  }
}

async function saveAllAndReload(): Promise<void> {
  for (const d of getState().docs.filter((x) => x.meta.dirty)) if (!(await save(d.id))) return;
  location.reload();
}

function Crash({ error }: { error: Error }) {
  const dirty = getState().docs.filter((d) => d.meta.dirty);
  const who = dirty.length === 1 ? `${dirty[0].name} has` : `${dirty.length} drawings have`;
  return (
    <div className="crash">
      <div className="crash-card">
        <h1>Something went wrong</h1>
        <pre className="crash-stack scroll-thin">{error.stack || error.message}</pre>
        {dirty.length ? (
          <>
            <p>{`${who} unsaved markups. Save first, or they are lost when Velmo reloads.`}</p>
            <div className="modal-buttons">
              <button type="button" className="m-btn" onClick={() => location.reload()}>
                Reload without saving
              </button>
              <button type="button" className="m-btn primary" onClick={() => void saveAllAndReload()}>
                Save and reload
              </button>
            </div>
          </>
        ) : (
          <>
            <p>Your files are untouched. Reload Velmo to carry on.</p>
            <div className="modal-buttons">
              <button type="button" className="m-btn primary" onClick={() => location.reload()}>
                Reload
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
