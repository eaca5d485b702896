import { invoke } from '@/lib/bridge';
import { funnelKey, getInstallId, readLocal, writeLocal } from '@/lib/browserStorage';
import { SUPABASE_ANON_KEY, SUPABASE_URL } from '@/config/backend';

export type FunnelEvent = 'first_open' | 'onboarding_complete' | 'paired';

// Events offered in this page load and not answered yet, so that two offers never send twice.
const inFlight = new Set<FunnelEvent>();

/**
 * Offers a usage event to the agent until it has been sent once per install: the mark is set only
 * after the agent reported the event sent, so a failed call is offered again the next time.
 * Never throws and never waits.
 */
export function recordFunnelEvent(event: FunnelEvent): void {
  try {
    const key = funnelKey(event);
    if (readLocal(key) !== null || inFlight.has(event)) return;
    inFlight.add(event);
    invoke('record_app_event', {
      supabaseUrl: SUPABASE_URL,
      supabaseAnonKey: SUPABASE_ANON_KEY,
      installId: getInstallId(),
      event,
    })
      .then(() => writeLocal(key, '1'))
      .catch(() => undefined)
      .finally(() => inFlight.delete(event));
  } catch {
    inFlight.delete(event);
    /* a usage event is never worth a failure */
  }
}
