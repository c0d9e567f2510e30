// The root of the window: the main area, the status bar and every dialog,
// with the busy overlay on top.
import { CloseQuestion, PasswordDialog, TextDocCloseQuestion } from './Questions';
import './chrome.css';
import { ContextMenuHost } from './ContextMenuHost';
import { DocDialogs } from './DocDialogs';
import { ExportDialog } from './ExportDialog';
import { CropDialog } from './CropDialog';
import { HistoryMenu } from './HistoryMenu';
import { Home } from './Home';
import { MarksDialog } from './MarksDialog';
import { Onboarding } from './Onboarding';
import { Palette } from './Palette';
import { PageView } from './PageView';
import { PrintDialog } from './PrintDialog';
import { PageNumberingDialog } from './PageNumbering';
import { PagesRail } from './PagesRail';
import { SplitDialog } from './SplitDialog';
import { CompareDialog } from './CompareDialog';
import { CompareView } from './CompareView';
import { Presentation } from './Presentation';
import { RedactDialogs, RedactToolbar } from './RedactTools';
import './redaction.css';
import { ProfileDialog } from './ProfileDialog';
import { ShortcutsDialog } from './Shortcuts';
import { StatusBar } from './StatusBar';
import { TitleBar } from './TitleBar';
import { TextEditBar } from './TextEditBar';
import { Toolbar } from './Toolbar';
import { AnnotateBar } from './AnnotateBar';
import { CommentsPanel } from './CommentsPanel';
import { SignDialog } from './SignDialog';
import { PictureInput } from './PicturePlacing';
import { BusyOverlay, DropOverlay, Toasts } from './Toasts';
import { UnavailableDialog } from './Unavailable';
import { mainView } from './mainView';
import { OcrDialog } from './OcrDialog';
import { ScanOffer } from './ScanOffer';
import './ocr.css';
import { useStore } from './store';
import { later, WhenDeferred } from '@velmo/later';
import { RAIL_FRAME } from './railLayout';

// The rich-text document module: loaded once the first page has painted.
const DocsModule = later(() => import('./docs/install'), (m) => m.DocsModule);

export { mainView, type MainView } from './mainView';

function Main() {
  const view = useStore(mainView);
  const rail = useStore((s) => s.rail);
  if (view === 'home') return <Home />;
  if (view === 'compare') return <CompareView />;
  return (
    <>
      {/* The thumbnails fill in once the first page has painted: asked sooner, they would be drawn before it. */}
      {rail && view === 'workspace' && (
        <WhenDeferred standIn={<aside className={RAIL_FRAME} aria-label="Pages rail" aria-busy="true" />}>
          <PagesRail />
        </WhenDeferred>
      )}
      <PageView view={view} />
      {view === 'workspace' && <CommentsPanel />}
    </>
  );
}

export function App() {
  const ready = useStore((s) => s.ready);
  if (!ready) return null;
  return (
    <div className="app h-full flex flex-col">
      <TitleBar />
      <Toolbar />
      <AnnotateBar />
      <TextEditBar />
      <div className="main flex-1 min-h-0 flex relative">
        <Main />
        <ScanOffer />
      </div>
      <RedactToolbar />
      <StatusBar />
      <TextDocCloseQuestion />
      <Palette />
      <Onboarding />
      <PasswordDialog />
      <Toasts />
      <DropOverlay />
      <HistoryMenu />
      <ShortcutsDialog />
      <RedactDialogs />
      <DocDialogs />
      <ExportDialog />
      <PrintDialog />
      <MarksDialog />
      <CropDialog />
      <ProfileDialog />
      <PageNumberingDialog />
      <SplitDialog />
      <CompareDialog />
      <OcrDialog />
      <UnavailableDialog />
      <SignDialog />
      <PictureInput />
      <CloseQuestion />
      <ContextMenuHost />
      <Presentation />
      <BusyOverlay />
      <DocsModule />
    </div>
  );
}
