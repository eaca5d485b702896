import { useEffect } from 'react';
import { useTimerStore } from '../stores/timerStore';
import { allowedMinutes, todayLimit, usedTotalMinutes } from '../budget';

/**
 * Extra time on the expiry screen: once the agent's day has time left again, the timer resumes if
 * it ran when the day ran out, and `onReturn` leaves the screen. `dailyLimitMinutes` (the
 * settings') stands in for today's limit when the agent gave none.
 */
export function useExtraTimeReturn(dailyLimitMinutes: number, onReturn: () => void): void {
  const dailyState = useTimerStore((s) => s.dailyState);
  const isExpired = useTimerStore((s) => s.isExpired);
  const limitRead = useTimerStore((s) => s.todayLimitMinutes);
  useEffect(() => {
    if (!dailyState || isExpired) return;
    const allowed = allowedMinutes(dailyState, todayLimit(limitRead, dailyLimitMinutes));
    if (usedTotalMinutes(dailyState) < allowed && (dailyState.remainingMinutes ?? 0) > 0) {
      void useTimerStore.getState().resumeIfExpiredWhileRunning();
      onReturn();
    }
  }, [dailyState, isExpired, limitRead, dailyLimitMinutes, onReturn]);
}
