// A failure while drawing replaces the window's content with this card; the
// store is untouched, so trying again carries on where the user was.
import { Component, type ReactNode } from 'react';
import { destroyWindow, isDesktop, minimizeWindow, startDragging } from './bridge';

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
      <div className="crash" role="alert">
        <div className="bar" onPointerDown={(e) => e.target === e.currentTarget && isDesktop && void startDragging().catch(() => {})}>
          <span className="name">Ostrane</span>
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
        <div className="card">
          <h2 className="modal-title">Something went wrong</h2>
          <p>
            Your open documents are still here. Try again to carry on where you were. If it keeps happening, reload Ostrane,
            but unsaved changes will be lost.
          </p>
          <pre className="scroll-thin">{error.stack || error.message}</pre>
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
