import { createRequire } from 'node:module';
import { afterEach, describe, expect, it, vi } from 'vitest';

const require = createRequire(import.meta.url);

type Scheduler = {
  unstable_scheduleCallback: (priority: number, callback: () => void) => unknown;
  unstable_NormalPriority: number;
};

/** The scheduler evaluated afresh, as the page's bundle evaluates it once it has loaded. */
function freshScheduler(): Scheduler {
  for (const key of Object.keys(require.cache)) if (key.includes('/node_modules/scheduler/')) delete require.cache[key];
  return require('scheduler') as Scheduler;
}

describe('the scheduler without a native setImmediate', () => {
  const native = globalThis.setImmediate;

  afterEach(() => {
    globalThis.setImmediate = native;
    vi.unstubAllGlobals();
    vi.resetModules();
    freshScheduler();
  });

  it('runs its tasks on timers, never through a MessageChannel', async () => {
    // As in the page: no setImmediate, and a MessageChannel the scheduler would otherwise take.
    delete (globalThis as { setImmediate?: unknown }).setImmediate;
    const posted = vi.fn();
    vi.stubGlobal(
      'MessageChannel',
      class {
        port1 = { onmessage: null };
        port2 = { postMessage: posted };
      },
    );
    await import('./immediate');
    const scheduler = freshScheduler();

    let ran = false;
    const done = new Promise<void>((resolve) => {
      scheduler.unstable_scheduleCallback(scheduler.unstable_NormalPriority, () => {
        ran = true;
        resolve();
      });
    });

    expect(posted).not.toHaveBeenCalled();
    await done;
    expect(ran).toBe(true);
  });
});
