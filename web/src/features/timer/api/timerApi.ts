import { invoke } from '@/lib/bridge';

export const timerApi = {
  getDailyState: () => invoke('get_daily_state'),
  getTodayLimitMinutes: () => invoke('get_today_limit_minutes'),
  getCurrentSessionStart: () => invoke('get_current_session_start'),
  startTimer: () => invoke('start_timer'),
  resumeTimer: () => invoke('resume_timer'),
  stopTimer: () => invoke('stop_timer'),
  pauseTimer: () => invoke('pause_timer'),
  updateRemainingTime: (remainingMinutes: number, usedMinutes: number) =>
    invoke('update_remaining_time', { remainingMinutes, usedMinutes }),
  setManualTime: (minutes: number) => invoke('set_manual_time', { minutes }),
  markTimeExpired: () => invoke('mark_time_expired'),
  /** "logout" or "shutdown" asks the system to end the session or stop the machine. */
  executeTimeExpiredAction: (action: string) => invoke('execute_time_expired_action', { action }),
  getUsageStats: (startDate: string, endDate: string) => invoke('get_usage_stats', { startDate, endDate }),
  /** Whether the desktop session is locked; counting stands still meanwhile. */
  isSessionLocked: () => invoke('is_session_locked'),
  /** Whether the agent paused counting because nobody is at the machine. */
  isIdlePaused: () => invoke('is_idle_paused'),
};
