import { defineConfig } from 'vitest/config';

type ModuleInfo = { importers: readonly string[]; isEntry: boolean } | null;

// Whether the entry reaches a module through static imports alone; memoised
// per build, as rollup asks once per module.
const reached = new Map<string, boolean>();
function loadedAtStart(id: string, info: (id: string) => ModuleInfo, seen = new Set<string>()): boolean {
  const known = reached.get(id);
  if (known !== undefined) return known;
  if (seen.has(id)) return false;
  seen.add(id);
  const module = info(id);
  const result = !!module && (module.isEntry || module.importers.some((by) => loadedAtStart(by, info, seen)));
  if (seen.size === 1 || result) reached.set(id, result);
  return result;
}

// The built page is embedded in the program and also served by the test host
// under a random path prefix, so every URL in the output is relative.
export default defineConfig({
  base: './',
  esbuild: { jsx: 'automatic' },
  server: { port: 5194, strictPort: true },
  build: {
    target: 'es2022',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The menu module takes React from the main module, which makes the main
    // module one of its dependencies; index.html preloads only the other two.
    modulePreload: {
      resolveDependencies: (filename, deps) => deps.filter((dep) => dep !== filename),
    },
    rollupOptions: {
      onwarn(warning, warn) {
        // ContextMenu and index import each other on purpose; ContextMenu
        // runs no React code while it loads, so the order is safe.
        if (warning.code === 'CIRCULAR_CHUNK') return;
        warn(warning);
      },
      output: {
        // The bridge (with the shell's part of it), the icon and menu module, and the main module with
        // everything the first sheet needs (the React libraries included);
        // what the page loads later (later.tsx) gets chunks of its own.
        manualChunks(id, { getModuleInfo }) {
          if (/\/src\/(engine|shellBridge)\.ts$/.test(id)) return 'engine';
          if (/\/src\/ContextMenu\.tsx$/.test(id)) return 'ContextMenu';
          if (id.includes('/node_modules/')) return 'index';
          return loadedAtStart(id, getModuleInfo) ? 'index' : undefined;
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    // The suite runs beside the fuzzing and the other front end's suite: on a
    // busy machine a test of a second or two can take several times as long,
    // and a test that runs out of time leaves its work running into the next.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
