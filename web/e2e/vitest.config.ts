import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';

// One program, one driver and one fake backend at a time: files run one after the other.
export default defineConfig({
  resolve: { alias: { '@': resolve(__dirname, '../src') } },
  test: {
    root: resolve(__dirname, '..'),
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    globalSetup: ['e2e/support/globalSetup.ts'],
    fileParallelism: false,
    // Several page deadlines (agent.ts) fit in one test on a loaded machine.
    testTimeout: 240_000,
    hookTimeout: 240_000,
  },
});
