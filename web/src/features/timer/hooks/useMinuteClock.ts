import { useEffect, useState } from 'react';

/**
 * Draws the caller again at each turn of the clock's minute while `on`, for a time of day that
 * follows the clock while nothing else moves it (the end of a session while its timer stands). One
 * timer a minute, none while off.
 */
export function useMinuteClock(on: boolean): void {
  const [, setMinute] = useState(0);
  useEffect(() => {
    if (!on) return;
    let timer: ReturnType<typeof setTimeout>;
    const arm = () => {
      timer = setTimeout(
        () => {
          setMinute(Math.floor(Date.now() / 60_000));
          arm();
        },
        60_000 - (Date.now() % 60_000),
      );
    };
    arm();
    return () => clearTimeout(timer);
  }, [on]);
}
