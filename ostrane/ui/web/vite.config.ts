import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

// The drawing app's generic pieces (icons, the modal panel, path helpers) are
// imported from its source; React must still come from this project alone.
const velmoSrc = fileURLToPath(new URL('../../../velmo/ui/web/src', import.meta.url));

// The built page is embedded in the program and also served by the test host
// under a random path prefix, so every URL in the output is relative.
export default defineConfig({
  base: './',
  // The style sheet's utility classes are generated from the classes the components use.
  plugins: [tailwindcss()],
  esbuild: { jsx: 'automatic' },
  resolve: {
    alias: { '@velmo': velmoSrc },
    dedupe: ['react', 'react-dom', 'zustand'],
  },
  server: { port: 5190, strictPort: true },
  build: {
    target: 'es2022',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        // The engine bridge and the interface library get chunks of their own,
        // which index.html preloads beside the main script. The rich-text
        // editor's packages stay with the document module that loads them
        // after the first page.
        manualChunks(id) {
          if (/\/src\/(base\/bridge|base\/bitmapCache|base\/browserMock|base\/records|shellBridge)\.ts$/.test(id)) return 'engine';
          if (/\/node_modules\/(react|react-dom|scheduler|zustand|use-sync-external-store)\//.test(id)) return 'vendor';
          return undefined;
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
    setupFiles: ['src/testing/fakeShell.ts'],
  },
});
