/**
 * Pairing from a page: the code as the parent typed it sent with the built-in backend, and once the
 * device is paired, the family's profiles brought in. Neither fails towards a page by itself: the
 * pairing answers its result, and a failed sync is only logged.
 */
import { SUPABASE_ANON_KEY, SUPABASE_URL } from '@/config/backend';
import { useAuthStore } from '@/features/auth/stores/authStore';
import type { PairingResult } from '@/lib/agentRecords';
import { pairDevice, syncWithCloud } from './cloudSync';
import { loginProfile } from './login';

export { MAX_CODE_LENGTH, MIN_CODE_LENGTH, pairingErrorKey } from '@/features/cloud/pairingCode';

export function pairWithCode(code: string): Promise<PairingResult> {
  return pairDevice({ code: code.toUpperCase(), supabaseUrl: SUPABASE_URL, supabaseAnonKey: SUPABASE_ANON_KEY });
}

/**
 * A first sync brings the family's profiles in; the profile the backend assigned (else the first)
 * is logged in and synced again. False when the family has no profile to log in.
 */
export async function adoptPairedProfile(profileId: string | null | undefined): Promise<boolean> {
  await syncWithCloud().catch((error: unknown) => console.error('Initial sync failed:', error));
  await useAuthStore.getState().loadProfiles();
  const profiles = useAuthStore.getState().profiles;
  if (profiles.length === 0) return false;
  await loginProfile(profileId ?? profiles[0].id);
  await syncWithCloud().catch((error: unknown) => console.error('Secondary sync failed:', error));
  return true;
}
