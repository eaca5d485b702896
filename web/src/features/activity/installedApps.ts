import type { ForegroundApp, InstalledApp } from '@/lib/agentRecords';

/** The name shown for the application in front: its trimmed name, else its id. */
export function shownName(app: ForegroundApp): string | null {
  const name = app.displayName?.trim();
  return name || app.appId || null;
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

