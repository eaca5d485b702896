/**
 * Pairing configuration and the state of synchronisation with the family account. The sync runs
 * and the "cloud-changed" event reach the other stores, so they live in app/ (flows/cloudSync) and
 * keep their bookkeeping here (`isSyncing`, `lastError`). Nothing here fails towards a page.
 */
import { create } from 'zustand';
import { cloudApi } from '../api/cloudApi';
import type { DeviceConfig } from '@/lib/agentRecords';
import { registerStoreReset } from '@/lib/storeRegistry';

interface CloudState {
  config: DeviceConfig | null;
  isLoading: boolean;
  isSyncing: boolean;
  lastError: string | null;
  syncInterval: number | null;
  liveConnected: boolean;
  loadConfig(): Promise<void>;
  unpairDevice(): Promise<void>;
  pushParentPin(pin: string): Promise<boolean>;
  startAutoSync(): void;
  stopAutoSync(): void;
  setLiveConnected(connected: boolean): void;
}

const initialData = () => ({
  config: null as DeviceConfig | null,
  isLoading: false,
  isSyncing: false,
  lastError: null as string | null,
  syncInterval: null as number | null,
  liveConnected: false,
});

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
}));

registerStoreReset(() => useCloudStore.setState(initialData()));
