import { afterEach, beforeEach, vi } from 'vitest';
import { cleanup, configure } from '@testing-library/react';
import { resetAllStores } from '@/lib/storeRegistry';
import { clearListeners, installEmitHook } from '@/lib/bridge';
import { applyLanguage } from '@/i18n';

// A loaded machine (CI, parallel builds) answers slowly, and the first render of a lazily loaded
// page pays for its import (seconds there): waits are generous, never sleeps.
configure({ asyncUtilTimeout: 15000 });

// jsdom lacks what the UI kit measures with.
if (!window.matchMedia) {
  window.matchMedia = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addListener: () => undefined,
      removeListener: () => undefined,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
      dispatchEvent: () => false,
    }) as MediaQueryList;
}
if (!('ResizeObserver' in window)) {
  (window as unknown as { ResizeObserver: unknown }).ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}

beforeEach(() => {
  installEmitHook();
  // The code under test logs expected failures; keep the run quiet.
  for (const level of ['log', 'info', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllEnvs();
  resetAllStores();
  clearListeners();
  window.localStorage.clear();
  window.sessionStorage.clear();
  delete window.webkit;
  applyLanguage('tr');
  document.body.innerHTML = '';
});
