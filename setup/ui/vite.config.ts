import { defineConfig } from 'vite';

// The page is embedded in the setup and also served by its test host under a
// random path prefix, so every URL in the output is relative; the file names
// are fixed (index.html, app.js, app.css and the brand pictures).
export default defineConfig({
  base: './',
  build: {
    target: 'es2022',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    rollupOptions: {
      output: {
        entryFileNames: 'app.js',
        assetFileNames: (asset) => (asset.names?.[0]?.endsWith('.css') ? 'app.css' : '[name][extname]'),
      },
    },
  },
});
