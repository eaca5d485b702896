import { invoke } from '@/lib/bridge';
import type { SettingsUpdate } from '@/lib/agentRecords';

export const settingsApi = {
  getSettings: () => invoke('get_settings'),
  updateSettings: (settings: SettingsUpdate) => invoke('update_settings', { settings }),
  getWeeklySchedule: () => invoke('get_weekly_schedule'),
  isAutostartEnabled: () => invoke('is_autostart_enabled'),
  setAutostart: (enable: boolean) => invoke('set_autostart', { enable }),
  /** Back to a new device's store; the interface asks for it when the family account unpaired us. */
  resetDatabase: () => invoke('reset_database'),
};
