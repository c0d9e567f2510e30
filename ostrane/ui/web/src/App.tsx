// The root of the window: the main area, the status bar and every dialog,
// with the busy overlay on top.
import { CloseQuestion, PasswordDialog, TextDocCloseQuestion } from './dialogs/Questions';
import './chrome/chrome.css';
import { ContextMenuHost } from './ContextMenuHost';
import { DocDialogs } from './dialogs/DocDialogs';
import { ExportDialog } from './dialogs/ExportDialog';
import { CropDialog } from './dialogs/CropDialog';
import { HistoryMenu } from './chrome/HistoryMenu';
import { Home } from './chrome/Home';
import { MarksDialog } from './dialogs/MarksDialog';
import { Onboarding } from './Onboarding';
import { Palette } from './chrome/Palette';
import { PageView } from './pageview/PageView';
import { PrintDialog } from './dialogs/PrintDialog';
import { PageNumberingDialog } from './pages/PageNumbering';
import { PagesRail } from './pages/PagesRail';
import { SplitDialog } from './organiser/SplitDialog';
import { CompareDialog } from './compare/CompareDialog';
import { CompareView } from './compare/CompareView';
import { Presentation } from './reading/Presentation';
import { RedactDialogs, RedactToolbar } from './redact/RedactTools';
import { ProfileDialog } from './forms/ProfileDialog';
import { ShortcutsDialog } from './Shortcuts';
import { StatusBar } from './chrome/StatusBar';
import { TitleBar } from './chrome/TitleBar';
import { TextEditBar } from './textedit/TextEditBar';
import { Toolbar } from './chrome/Toolbar';
import { AnnotateBar } from './annotate/AnnotateBar';
import { CommentsPanel } from './annotate/CommentsPanel';
import { SignDialog } from './annotate/SignDialog';
import { PictureInput } from './annotate/PicturePlacing';
import { BusyOverlay, DropOverlay, Toasts } from './Toasts';
import { UnavailableDialog } from './Unavailable';
import { mainView } from './pageview/mainView';
import { OcrDialog } from './ocr/OcrDialog';
import { ScanOffer } from './ocr/ScanOffer';
import { useStore } from './base/store';
import { later, WhenDeferred } from '@velmo/later';
import { RAIL_FRAME } from './pages/railLayout';

// The rich-text document module: loaded once the first page has painted.
const DocsModule = later(() => import('./docs/install'), (m) => m.DocsModule);

export { mainView, type MainView } from './pageview/mainView';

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
