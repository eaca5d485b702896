/**
 * Every path of the interface: the routes, their redirects and the links between pages. They are
 * history-style paths because the agent loads some of them itself (a reload on "/parent/settings"
 * starts the application there, the tray opens "/pin-entry"), so a value here is a contract with
 * the agent, not a name of ours to change.
 */
export const paths = {
  /** Decides where a start goes; never shown. */
  root: '/',
  /** The page window "main" loads; it decides like `root`. */
  startPage: '/index.html',
  onboarding: '/onboarding',
  pinSetup: '/pin-setup',
  profiles: '/profiles',
  child: '/child',
  timeExpired: '/time-expired',
  locked: '/locked',
  pinEntry: '/pin-entry',
  pinRecovery: '/pin-recovery',
  parent: {
    dashboard: '/parent',
    settings: '/parent/settings',
    statistics: '/parent/statistics',
    cloud: '/parent/cloud',
    activity: '/parent/activity',
    feedback: '/parent/feedback',
  },
} as const;

export type ParentPath = (typeof paths.parent)[keyof typeof paths.parent];

export type AppPath = Exclude<(typeof paths)[keyof typeof paths], typeof paths.parent> | ParentPath;

/** The pages behind the parent PIN, the dashboard first. */
export const PARENT_PATHS: readonly ParentPath[] = Object.values(paths.parent);

/** Whether a page of parent mode is in front. */
export const isParentPath = (pathname: string): boolean => pathname.startsWith(paths.parent.dashboard);
