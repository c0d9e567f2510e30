import { TitleBar } from './TitleBar';
import { StartScreen } from './StartScreen';
import { useStore } from './store';

export function App() {
  const hasDocs = useStore((s) => s.docs.length > 0);
  return (
    <div className="app">
      <TitleBar />
      <main className="app-main">{hasDocs ? null : <StartScreen />}</main>
    </div>
  );
}
