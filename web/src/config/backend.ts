/**
 * The backend project's URL and publishable client key, built into the script at build time
 * (VITE_BACKEND_URL, VITE_BACKEND_PUBLISHABLE_KEY). They are only ever handed to the agent
 * (pairing, usage events) and never shown.
 */
export const SUPABASE_URL: string = import.meta.env.VITE_BACKEND_URL ?? '';
export const SUPABASE_ANON_KEY: string = import.meta.env.VITE_BACKEND_PUBLISHABLE_KEY ?? '';

/** A build without a backend cannot pair: the pages say so instead of trying. */
export function isBackendConfigured(): boolean {
  return Boolean(import.meta.env.VITE_BACKEND_URL) && Boolean(import.meta.env.VITE_BACKEND_PUBLISHABLE_KEY);
}

/** Address of the parent web panel, named in a few interface texts. */
export const PARENT_PANEL_ADDRESS = 'panel.holvanta.app';

/** Where parents write to the maker (the settings page's contact row). */
export const CONTACT_EMAIL = 'support@holvanta.app';
