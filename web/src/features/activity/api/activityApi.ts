import { invoke } from '@/lib/bridge';

export const activityApi = {
  /** Whether the sites the child visits are recorded and shared with the parent. */
  isSiteTrackingOn: () => invoke('is_site_tracking_on'),
  getForegroundApp: () => invoke('get_current_foreground_app'),
  getPendingActivityCount: () => invoke('get_pending_activity_count'),
  listInstalledApps: () => invoke('list_installed_apps'),
  killApp: (appId: string) => invoke('kill_app', { spec: { app_id: appId } }),
  checkAccessibility: () => invoke('check_macos_accessibility_permission'),
  requestAccessibility: () => invoke('request_macos_accessibility_permission'),
  /** Whether the child's desktop account has administrator rights. */
  isOsUserAdmin: () => invoke('is_os_user_admin'),
};
