/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';
import { readFileSync } from 'node:fs';

const packageVersion: string = JSON.parse(readFileSync(resolve(__dirname, 'package.json'), 'utf8')).version;

const page = (name: string) => resolve(__dirname, name);

// Native folders whose sources the tests read, to check the interface against the agent itself.
const nativeSources = [resolve(__dirname, '../src')];

export default defineConfig(({ mode }) => ({
  // Relative asset URLs: the pages are served by the agent's own URL scheme.
  base: './',
  plugins: [react()],
  define: { __APP_VERSION__: JSON.stringify(packageVersion) },
  resolve: { alias: { '@': resolve(__dirname, 'src') } },
  server: {
    port: 1420,
    strictPort: true,
    ...(mode === 'test' ? { fs: { allow: [__dirname, ...nativeSources] } } : {}),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    chunkSizeWarningLimit: 2500,
    // No module-preload polyfill: it would be an inline script in the pages.
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: page('index.html'),
        'overlay-toast': page('overlay-toast.html'),
        'idle-indicator': page('idle-indicator.html'),
        'eye-break': page('eye-break.html'),
        'update-indicator': page('update-indicator.html'),
      },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    testTimeout: 40000,
    // A build with a backend, as the product is built; a test stubs these away for one without.
    env: { VITE_BACKEND_URL: 'https://backend.test', VITE_BACKEND_PUBLISHABLE_KEY: 'anon-test-key' },
  },
}));
