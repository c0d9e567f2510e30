// A failure while drawing replaces the window's content with this card; the
// store is untouched, so trying again carries on where the user was.
import { Component, type ReactNode } from 'react';
import { destroyWindow, isDesktop, minimizeWindow, startDragging } from './base/bridge';

interface Props {
  children: ReactNode;
}

export class ErrorScreen extends Component<Props, { error: Error | null }> {
  state = { error: null as Error | null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error) {
    console.error('the window could not be drawn', error);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="crash h-full flex flex-col" role="alert">
        <div className="bar h-11 flex items-center px-3 gap-2 border-b border-line" onPointerDown={(e) => e.target === e.currentTarget && isDesktop && void startDragging().catch(() => {})}>
          <span className="name flex-1 font-semibold">Ostrane</span>
          {isDesktop && (
            <>
              <button type="button" className="m-btn" onClick={() => void minimizeWindow().catch(() => {})}>
                Minimise
              </button>
              <button type="button" className="m-btn" onClick={() => void destroyWindow().catch(() => {})}>
                Close
              </button>
            </>
          )}
        </div>
        <div className="card my-12 mx-auto max-w-[640px] bg-surface border border-line rounded-xl p-7">
          <h2 className="modal-title">Something went wrong</h2>
          <p>
            Your open documents are still here. Try again to carry on where you were. If it keeps happening, reload Ostrane,
            but unsaved changes will be lost.
          </p>
          <pre className="scroll-thin select-text max-h-[240px] overflow-auto bg-surface-2 p-3 rounded-lg text-[12px] whitespace-pre-wrap">{error.stack || error.message}</pre>
          <div className="modal-buttons">
            <button type="button" className="m-btn" title="Starts Ostrane afresh. Unsaved changes are lost." onClick={() => location.reload()}>
              Reload (unsaved changes are lost)
            </button>
            <button type="button" className="m-btn primary" onClick={() => this.setState({ error: null })}>
              Try again
            </button>
          </div>
        </div>
      </div>
    );
  }
}
