// The root of the window: the main area, the status bar and every dialog,
// with the busy overlay on top.
import { CloseQuestion, PasswordDialog, TextDocCloseQuestion } from './Questions';
import './chrome.css';
import { ContextMenuHost } from './ContextMenuHost';
import { HistoryMenu } from './HistoryMenu';
import { Home } from './Home';
import { Onboarding } from './Onboarding';
import { Palette } from './Palette';
import { PageView } from './PageView';
import { Presentation } from './Presentation';
import { ShortcutsDialog } from './Shortcuts';
import { StatusBar } from './StatusBar';
import { TitleBar } from './TitleBar';
import { Toolbar } from './Toolbar';
import { BusyOverlay, DropOverlay, Toasts } from './Toasts';
import { UnavailableDialog } from './Unavailable';
import { mainView } from './mainView';
import { useStore } from './store';

export { mainView, type MainView } from './mainView';

function Main() {
  const view = useStore(mainView);
  if (view === 'home') return <Home />;
  return <PageView view={view} />;
}

export function App() {
  const ready = useStore((s) => s.ready);
  if (!ready) return null;
  return (
    <div className="app">
      <TitleBar />
      <Toolbar />
      <div className="main">
        <Main />
      </div>
      <StatusBar />
      <TextDocCloseQuestion />
      <Palette />
      <Onboarding />
      <PasswordDialog />
      <Toasts />
      <DropOverlay />
      <HistoryMenu />
      <ShortcutsDialog />
      <UnavailableDialog />
      <CloseQuestion />
      <ContextMenuHost />
      <Presentation />
      <BusyOverlay />
    </div>
  );
}
