import { defineConfig } from 'vitest/config';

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
        // Three script files: the bridge, the icon and menu module, and the
        // main module with everything else (the React libraries included).
        manualChunks(id) {
          if (/\/src\/engine\.ts$/.test(id)) return 'engine';
          if (/\/src\/ContextMenu\.tsx$/.test(id)) return 'ContextMenu';
          return 'index';
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
