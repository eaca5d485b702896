import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';

// The page of the bench's floor for the interface's stack (stack-floor.tsx), built as the
// interface is; `make bench` gives it its output folder.
export default defineConfig({
  root: __dirname,
  base: './',
  plugins: [react()],
  resolve: { alias: { '@': resolve(__dirname, '../src') } },
  build: {
    target: 'es2020',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 2500,
    rollupOptions: { input: resolve(__dirname, 'stack-floor.html') },
  },
});
