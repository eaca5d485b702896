import { useTimerStore } from '../stores/timerStore';
import { allowedMinutes, todayLimit, usedTotalMinutes } from '../budget';

const n = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/**
 * Today's figures as the countdown moves them; `dailyLimitMinutes` (the settings') stands in for
 * today's limit when the agent gave none.
 */
export function useDayFigures(dailyLimitMinutes: number) {
  const dailyState = useTimerStore((s) => s.dailyState);
  const limitRead = useTimerStore((s) => s.todayLimitMinutes);
  const limit = todayLimit(limitRead, dailyLimitMinutes);
  const allowed = allowedMinutes(dailyState, limit);
  const used = usedTotalMinutes(dailyState);
  return {
    dailyState,
    limit,
    allowed,
    used,
    shownRemaining: Math.max(0, allowed - used),
    overtime: Math.max(0, used - allowed),
    remaining: n(dailyState?.remainingMinutes),
  };
}
