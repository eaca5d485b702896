import { invoke } from '@/lib/bridge';

export const statisticsApi = {
  /** The backend's minutes per day for the active profile over all the family's devices. */
  getUsageHistory: (startDate: string, endDate: string) => invoke('get_usage_history', { startDate, endDate }),
};
