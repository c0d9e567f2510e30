// Shown while no drawing is open.
import { useStore } from './store';

export function StartScreen() {
  const build = useStore((s) => s.build);
  return (
    <section className="start" aria-labelledby="start-title">
      <div className="start-intro">
        <h1 id="start-title" className="start-title">
          Velmo
        </h1>
        <p className="start-version" data-testid="version">
          {build ? `Version ${build.version}` : '\u00a0'}
        </p>
      </div>
      <div className="start-art">
        <img src="brand/architectural-plan-review.svg" alt="" width={960} height={680} draggable={false} />
      </div>
    </section>
  );
}
