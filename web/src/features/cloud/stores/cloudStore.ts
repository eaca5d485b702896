/**
 * Pairing configuration and the state of synchronisation with the family account; applies the
 * agent's "cloud-changed" event to the other stores. Nothing here fails towards a page except
 * the reply of `pairDevice`.
 */
import { create } from 'zustand';
import { cloudApi, type DeviceConfig, type PairingRequest, type PairingResult, type SyncResult } from '../api/cloudApi';
import { SYNC_ALREADY_RUNNING } from '../../../lib/agentErrors';
import { recordFunnelEvent } from '../../../lib/funnel';
import { registerStoreReset } from '../../../lib/storeRegistry';
import { useSettingsStore } from '../../settings/stores/settingsStore';
import { useAuthStore } from '../../auth/stores/authStore';
import { useTimerStore } from '../../timer/stores/timerStore';

export const REFUSED_SYNC: SyncResult = {
  success: false,
  settingsUpdated: false,
  scheduleEntries: 0,
  timeAdded: 0,
  error: 'Not registered or already syncing',
};

const failedSync = (error: unknown): SyncResult => ({ ...REFUSED_SYNC, error: String(error) });

interface CloudState {
  config: DeviceConfig | null;
  isLoading: boolean;
  isSyncing: boolean;
  lastError: string | null;
  syncInterval: number | null;
  liveConnected: boolean;
  loadConfig(): Promise<void>;
  pairDevice(request: PairingRequest): Promise<PairingResult>;
  unpairDevice(): Promise<void>;
  pushParentPin(pin: string): Promise<boolean>;
  syncWithCloud(): Promise<SyncResult>;
  periodicSync(): Promise<SyncResult>;
  startAutoSync(): void;
  stopAutoSync(): void;
  setLiveConnected(connected: boolean): void;
  applyCloudChanged(domains: string[], activeProfileId?: string | null): Promise<void>;
}

const initialData = () => ({
  config: null as DeviceConfig | null,
  isLoading: false,
  isSyncing: false,
  lastError: null as string | null,
  syncInterval: null as number | null,
  liveConnected: false,
});

/** The agent moved the device to another profile: log it in and refresh the auth store. */
async function followRotatedProfile(profileId: string, logText: string): Promise<void> {
  console.info(logText, profileId);
  await cloudApi.loginProfile(profileId);
  await useAuthStore.getState().checkActiveProfile();
}

export const useCloudStore = create<CloudState>()((set, get) => ({
  ...initialData(),

  async loadConfig() {
    set({ isLoading: true, lastError: null });
    try {
      set({ config: (await cloudApi.getDeviceConfig()) ?? null });
    } catch (error) {
      set({ lastError: String(error) });
    }
    set({ isLoading: false });
  },

  async pairDevice(request) {
    set({ isLoading: true, lastError: null });
    let result: PairingResult;
    try {
      result = await cloudApi.pairDevice(request);
    } catch (error) {
      set({ isLoading: false, lastError: String(error) });
      return { success: false, deviceId: null, profileId: null, familyId: null, childName: null, error: String(error) };
    }
    if (result?.success === true) {
      recordFunnelEvent('paired');
      await get().loadConfig();
      get().startAutoSync();
    } else {
      set({ lastError: result?.error ?? null });
    }
    set({ isLoading: false });
    return result;
  },

  async unpairDevice() {
    set({ isLoading: true, lastError: null });
    try {
      await cloudApi.unpairDevice();
    } catch (error) {
      set({ isLoading: false, lastError: String(error) });
      return;
    }
    get().stopAutoSync();
    set({ config: null, isLoading: false });
    await get().loadConfig();
  },

  async pushParentPin(pin) {
    try {
      return await cloudApi.pushCloudParentPin(pin);
    } catch (error) {
      console.warn('Failed to push parent pin to cloud:', error);
      return false;
    }
  },

  async syncWithCloud() {
    const { config, isSyncing } = get();
    if (!config?.isRegistered || isSyncing) return REFUSED_SYNC;
    set({ isSyncing: true, lastError: null });
    let result: SyncResult;
    try {
      result = await cloudApi.syncWithCloud();
      if (result.success) {
        void useSettingsStore.getState().loadSettings();
        void useAuthStore.getState().loadProfiles();
        if (result.activeProfileId) await followRotatedProfile(result.activeProfileId, 'Device profile ID rotated to:');
      }
      // The configuration reload clears the last error, so the sync's own error is set after it.
      await get().loadConfig();
      if (!result.success && result.error !== SYNC_ALREADY_RUNNING) set({ lastError: result.error });
    } catch (error) {
      set({ isSyncing: false, lastError: String(error) });
      return failedSync(error);
    }
    set({ isSyncing: false });
    return result;
  },

  async periodicSync() {
    const { config, isSyncing } = get();
    if (!config?.isRegistered || isSyncing) return REFUSED_SYNC;
    set({ isSyncing: true });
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
      set({ isSyncing: false });
      return result;
    } catch (error) {
      set({ isSyncing: false });
      return failedSync(error);
    }
  },

  startAutoSync() {
    if (get().syncInterval !== null) return;
    set({ syncInterval: 1 });
    cloudApi.requestSync(true).catch((error: unknown) => console.error('request_sync failed:', error));
  },

  stopAutoSync() {
    set({ syncInterval: null });
  },

  setLiveConnected(connected) {
    set({ liveConnected: connected });
  },

  async applyCloudChanged(domains, activeProfileId) {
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
  },
}));

registerStoreReset(() => useCloudStore.setState(initialData()));
