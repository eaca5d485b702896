import { invoke } from '@/lib/bridge';
import { funnelKey, getInstallId, readLocal, writeLocal } from '@/lib/browserStorage';
import { SUPABASE_ANON_KEY, SUPABASE_URL } from '@/config/backend';

export type FunnelEvent = 'first_open' | 'onboarding_complete' | 'paired';

/**
 * Offers a usage event to the agent at most once per install: the mark is set before the call,
 * so a failed call is not repeated. Never throws and never waits.
 */
export function recordFunnelEvent(event: FunnelEvent): void {
  try {
    const key = funnelKey(event);
    if (readLocal(key) !== null) return;
    writeLocal(key, '1');
    invoke('record_app_event', {
      supabaseUrl: SUPABASE_URL,
      supabaseAnonKey: SUPABASE_ANON_KEY,
      installId: getInstallId(),
      event,
    }).catch(() => undefined);
  } catch {
    /* a usage event is never worth a failure */
  }
}
