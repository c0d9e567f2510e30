// Which of its views the main area shows.
import { activeDoc, type AppState } from '../base/store';

export type MainView = 'compare' | 'organiser' | 'workspace' | 'home';

/** What the main area shows, first match wins. */
export function mainView(s: AppState): MainView {
  if (s.compare) return 'compare';
  const doc = activeDoc(s);
  if (doc && s.mode === 'pages') return 'organiser';
  if (doc) return 'workspace';
  return 'home';
}
