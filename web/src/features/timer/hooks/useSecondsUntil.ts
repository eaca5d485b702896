import { useEffect, useState } from 'react';

/**
 * Whole seconds left until `deadline` (ms since the epoch, page clock), null without one. The
 * figure is taken from the clock at each second's render, never counted down per tick, so a page
 * that was hidden or slowed shows the right figure as soon as it runs again.
 */
export function useSecondsUntil(deadline: number | null): number | null {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (deadline === null) return;
    const timer = setInterval(() => {
      const at = Date.now();
      setNow(at);
      if (at >= deadline) clearInterval(timer);
    }, 1000);
    return () => clearInterval(timer);
  }, [deadline]);
  if (deadline === null) return null;
  return Math.max(0, Math.ceil((deadline - now) / 1000));
}
