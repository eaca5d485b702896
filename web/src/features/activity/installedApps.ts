import type { ForegroundApp, InstalledApp } from '@/lib/agentRecords';

const ID_PREFIXES = ['mac:bundle:', 'win:exe:'];

/**
 * An application id as a parent can read it: the part after its kind ("mac:bundle:org.gnome.Maps"
 * reads "org.gnome.Maps"); the wire form stays the agent's and the backend's.
 */
export function readableAppId(appId: string): string {
  const prefix = ID_PREFIXES.find((p) => appId.startsWith(p));
  return prefix && appId.length > prefix.length ? appId.slice(prefix.length) : appId;
}

/** The name shown for an application: its trimmed name, else its readable id. */
export function appName(displayName: string | null | undefined, appId: string | null | undefined): string | null {
  const name = displayName?.trim();
  return name || (appId ? readableAppId(appId) : null);
}

/** The name shown for the application in front. */
export function shownName(app: ForegroundApp): string | null {
  return appName(app.displayName, app.appId);
}

/** The installed applications whose name, id or publisher holds the search text. */
export function filterInstalled(apps: InstalledApp[], search: string): InstalledApp[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return apps;
  return apps.filter((app) =>
    [app.display_name, app.app_id, app.publisher].some((field) => (field ?? '').toLowerCase().includes(needle)),
  );
}

/** The agent's own application, which the parent cannot close from here. */
export const isSelf = (appId: string | null | undefined) => (appId ?? '').toLowerCase().includes('holvanta');

