/** The parent's screen lock of the active profile, re-read by the shell every few seconds. */
import { create } from 'zustand';
import { screenLockApi } from '../api/screenLockApi';
import { registerStoreReset } from '@/lib/storeRegistry';

interface ScreenLockState {
  locked: boolean;
  message: string | null;
  lockedAt: string | null;
  refresh(): Promise<void>;
}

const initialData = () => ({ locked: false, message: null as string | null, lockedAt: null as string | null });

export const useScreenLockStore = create<ScreenLockState>()((set) => ({
  ...initialData(),
  async refresh() {
    try {
      const lock = await screenLockApi.getScreenLock();
      set({ locked: Boolean(lock?.locked), message: lock?.message ?? null, lockedAt: lock?.lockedAt ?? null });
    } catch (error) {
      console.error('Failed to read screen lock:', error);
    }
  },
}));

registerStoreReset(() => useScreenLockStore.setState(initialData()));
