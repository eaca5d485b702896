import { invoke } from '../../../lib/bridge';

export interface WeeklyScheduleEntry {
  dayOfWeek: number;
  limitMinutes: number;
  enabled: boolean;
}

/** The `get_settings` reply: device settings, the active profile's settings and the child name. */
export interface SettingsRecord {
  dailyLimitMinutes: number;
  warningMinutes: number;
  timeExpiredAction: string;
  hiddenMode: boolean;
  language: string;
  onboardingCompleted: boolean;
  autoStart: boolean;
  pauseRequiresPin: boolean;
  autoStartTimer: boolean;
  childName: string | null;
  useWeeklySchedule: boolean;
  autoLoginMode: string;
  autoLoginProfileId: string | null;
  lastActiveProfileId: string | null;
  timeExpiredCountdownMinutes: number;
  showExpiredActionButtons: boolean;
  autoUpdate: boolean;
  uninstallProtectionEnabled: boolean;
  /** The parent pages edit further profile settings that travel in the same record. */
  [extra: string]: unknown;
}

export type SettingsUpdate = Partial<SettingsRecord> & { weeklySchedule?: WeeklyScheduleEntry[] };

export const settingsApi = {
  getSettings: () => invoke<Partial<SettingsRecord>>('get_settings'),
  updateSettings: (settings: SettingsUpdate) => invoke<null>('update_settings', { settings }),
  getWeeklySchedule: () => invoke<WeeklyScheduleEntry[]>('get_weekly_schedule'),
  isAutostartEnabled: () => invoke<boolean>('is_autostart_enabled'),
  setAutostart: (enable: boolean) => invoke<null>('set_autostart', { enable }),
};
