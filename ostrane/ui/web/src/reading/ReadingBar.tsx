// The bar at the bottom centre while a page is read aloud: where the reading
// is, pause or resume, and stop.
import { Icon } from '../base/Icon';
import { stopReading, togglePause } from './reading';
import { useStore } from '../base/store';

export function ReadingBar() {
  const reading = useStore((s) => s.reading);
  if (!reading) return null;
  return (
    <div className="reading-bar m-in absolute bottom-4 left-1/2 [transform:translateX(-50%)] z-20 flex items-center gap-2 py-1 pr-1 pl-3 bg-surface border border-line rounded-xl [box-shadow:0_8px_24px_#0002] whitespace-nowrap" role="status">
      <Icon name="speaker" />
      <span>{`${reading.paused ? 'Paused on' : 'Reading'} page ${reading.page + 1}`}</span>
      <button type="button" className="m-btn" onClick={togglePause}>
        <Icon name={reading.paused ? 'play' : 'pause'} />
        {reading.paused ? 'Resume reading' : 'Pause reading'}
      </button>
      <button type="button" className="m-btn" onClick={stopReading}>
        <Icon name="stop" />
        Stop reading
      </button>
    </div>
  );
}
