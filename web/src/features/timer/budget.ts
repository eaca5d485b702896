/** The budget formulas every page uses to decide whether the day is used up. */
import type { DailyState } from '@/lib/agentRecords';

const n = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** Today's limit: the agent's read when there is one, else the settings' daily limit. */
export function todayLimit(todayLimitMinutes: number | null, dailyLimitMinutes: number): number {
  return todayLimitMinutes ?? dailyLimitMinutes;
}

export function allowedMinutes(state: DailyState | null, limit: number): number {
  if (!state) return limit;
  return limit + n(state.dayAdjust) + n(state.manualMinutes) + n(state.extraMinutes) + n(state.othersBonus);
}

export function usedTotalMinutes(state: DailyState | null): number {
  if (!state) return 0;
  return n(state.usedMinutes) + n(state.othersUsed);
}

/** Whether the day counts as used up for the expiry guard. */
export function isDayExpired(isExpired: boolean, state: DailyState | null, limit: number): boolean {
  if (isExpired) return true;
  if (!state) return false;
  return usedTotalMinutes(state) >= allowedMinutes(state, limit) || n(state.remainingMinutes) <= 0;
}
