/**
 * While the expiry screen is up, the keys that close or leave a window (Escape, Alt+F4, Ctrl+W,
 * Ctrl+Q) do nothing and the page refuses to unload.
 */
import { useEffect } from 'react';

const SWALLOWED = (event: KeyboardEvent) =>
  event.key === 'Escape' || (event.altKey && event.key === 'F4') || ((event.ctrlKey || event.metaKey) && ['w', 'q', 'W', 'Q'].includes(event.key));

export function useNoWayOut(): void {
  useEffect(() => {
    const keys = (event: KeyboardEvent) => {
      if (SWALLOWED(event)) {
        event.preventDefault();
        event.stopPropagation();
      }
    };
    const unload = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('keydown', keys, true);
    window.addEventListener('beforeunload', unload);
    return () => {
      window.removeEventListener('keydown', keys, true);
      window.removeEventListener('beforeunload', unload);
    };
  }, []);
}
