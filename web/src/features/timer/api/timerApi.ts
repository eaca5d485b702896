import { invoke } from '../../../lib/bridge';

/** Today's budget of the active profile; minutes are real numbers. */
export interface DailyState {
  profileId?: string;
  date: string;
  remainingMinutes: number;
  extraMinutes?: number;
  usedMinutes?: number;
  manualMinutes?: number;
  isActive: boolean;
  offTimerMinutes?: number;
  manualLimit?: number | null;
  othersUsed?: number;
  othersBonus?: number;
  dayAdjust?: number;
}

export interface UsageLog {
  id: number;
  profileId: string | null;
  date: string;
  startTime: string;
  endTime: string | null;
  durationMinutes: number | null;
  wasForceStopped: boolean;
}

export const timerApi = {
  getDailyState: () => invoke<DailyState>('get_daily_state'),
  getTodayLimitMinutes: () => invoke<number | null>('get_today_limit_minutes'),
  getCurrentSessionStart: () => invoke<string | null>('get_current_session_start'),
  startTimer: () => invoke<null>('start_timer'),
  resumeTimer: () => invoke<null>('resume_timer'),
  stopTimer: () => invoke<null>('stop_timer'),
  pauseTimer: () => invoke<null>('pause_timer'),
  updateRemainingTime: (remainingMinutes: number, usedMinutes: number) =>
    invoke<boolean>('update_remaining_time', { remainingMinutes, usedMinutes }),
  setManualTime: (minutes: number) => invoke<null>('set_manual_time', { minutes }),
  markTimeExpired: () => invoke<null>('mark_time_expired'),
  getUsageStats: (startDate: string, endDate: string) =>
    invoke<UsageLog[]>('get_usage_stats', { startDate, endDate }),
};
