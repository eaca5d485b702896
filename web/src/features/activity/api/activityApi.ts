import { invoke } from '@/lib/bridge';

export const activityApi = {
  /** Whether the sites the child visits are recorded and shared with the parent. */
  isSiteTrackingOn: () => invoke('is_site_tracking_on'),
};
