/**
 * The family-account operations that reach several stores: pairing, the full and the periodic
 * sync, and applying the agent's "cloud-changed" event. The cloud store keeps their bookkeeping;
 * none of them fails towards a page (pairing answers its result, syncs answer a `SyncResult`).
 */
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { cloudApi } from '@/features/cloud/api/cloudApi';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { authApi } from '@/features/auth/api/authApi';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { recordFunnelEvent } from '@/features/usage/api/funnel';
import { SYNC_ALREADY_RUNNING } from '@/lib/agentErrors';
import type { PairingRequest, PairingResult, SyncResult } from '@/lib/agentRecords';

export const REFUSED_SYNC: SyncResult = {
  success: false,
  settingsUpdated: false,
  scheduleEntries: 0,
  timeAdded: 0,
  activeProfileId: null,
  error: 'Not registered or already syncing',
};

const failedSync = (error: unknown): SyncResult => ({ ...REFUSED_SYNC, error: String(error) });

const cloud = () => useCloudStore.getState();

/** A sync is refused on an unpaired device and while another one runs. */
function mayStartSync(): boolean {
  const { config, isSyncing } = cloud();
  return config?.isRegistered === true && !isSyncing;
}

/** The agent moved the device to another profile: log it in and refresh the auth store. */
async function followRotatedProfile(profileId: string, logText: string): Promise<void> {
  console.info(logText, profileId);
  await authApi.loginProfile(profileId);
  await useAuthStore.getState().checkActiveProfile();
}

export async function pairDevice(request: PairingRequest): Promise<PairingResult> {
  useCloudStore.setState({ isLoading: true, lastError: null });
  let result: PairingResult;
  try {
    result = await cloudApi.pairDevice(request);
  } catch (error) {
    useCloudStore.setState({ isLoading: false, lastError: String(error) });
    return { success: false, deviceId: null, profileId: null, familyId: null, childName: null, error: String(error) };
  }
  if (result?.success === true) {
    recordFunnelEvent('paired');
    await cloud().loadConfig();
    cloud().startAutoSync();
  } else {
    useCloudStore.setState({ lastError: result?.error ?? null });
  }
  useCloudStore.setState({ isLoading: false });
  return result;
}

export async function syncWithCloud(): Promise<SyncResult> {
  if (!mayStartSync()) return REFUSED_SYNC;
  useCloudStore.setState({ isSyncing: true, lastError: null });
  let result: SyncResult;
  try {
    result = await cloudApi.syncWithCloud();
    if (result.success) {
      void useSettingsStore.getState().loadSettings();
      void useAuthStore.getState().loadProfiles();
      if (result.activeProfileId) await followRotatedProfile(result.activeProfileId, 'Device profile ID rotated to:');
    }
    // The configuration reload clears the last error, so the sync's own error is set after it.
    await cloud().loadConfig();
    if (!result.success && result.error !== SYNC_ALREADY_RUNNING) useCloudStore.setState({ lastError: result.error });
  } catch (error) {
    useCloudStore.setState({ isSyncing: false, lastError: String(error) });
    return failedSync(error);
  }
  useCloudStore.setState({ isSyncing: false });
  return result;
}

/** The header's sync chip: pushes the running count first and never records an error. */
export async function periodicSync(): Promise<SyncResult> {
  if (!mayStartSync()) return REFUSED_SYNC;
  useCloudStore.setState({ isSyncing: true });
  try {
    const timer = useTimerStore.getState();
    if (timer.isRunning) await timer.syncToBackend();
    const result = await cloudApi.periodicSync();
    if (result.success) {
      void useSettingsStore.getState().loadSettings();
      void useAuthStore.getState().loadProfiles();
      void useTimerStore.getState().loadDailyState();
      if (result.activeProfileId) {
        await followRotatedProfile(result.activeProfileId, 'Device profile ID rotated (periodic) to:');
      }
    }
    useCloudStore.setState({ isSyncing: false });
    return result;
  } catch (error) {
    useCloudStore.setState({ isSyncing: false });
    return failedSync(error);
  }
}

/** Reloads what the changed domains touch; "messages" and "requests" have pollers of their own. */
export async function applyCloudChanged(domains: string[], activeProfileId?: string | null): Promise<void> {
  const has = (name: string) => domains.includes(name);
  if (has('settings') || has('screen_lock')) void useSettingsStore.getState().loadSettings();
  if (has('profiles')) void useAuthStore.getState().loadProfiles();
  if (has('daily_state') || has('settings')) void useTimerStore.getState().loadDailyState();
  if (activeProfileId) {
    try {
      await followRotatedProfile(activeProfileId, 'Device profile ID rotated to:');
    } catch (error) {
      console.error('Failed to follow the rotated profile:', error);
    }
  }
}
