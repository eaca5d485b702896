/** The parent's screen lock of the active profile, re-read by the shell every few seconds. */
import { create } from 'zustand';
import { screenLockApi } from '../api/screenLockApi';
import { registerStoreReset } from '@/lib/storeRegistry';

interface ScreenLockState {
  locked: boolean;
  message: string | null;
  lockedAt: string | null;
  refresh(): Promise<void>;
  /** Whether the parent PIN lifted the lock (a failure counts as a wrong PIN); `refresh` shows it. */
  unlockWithPin(pin: string): Promise<boolean>;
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
  async unlockWithPin(pin) {
    try {
      return (await screenLockApi.unlockWithPin(pin)) === true;
    } catch (error) {
      console.error('Unlock failed:', error);
      return false;
    }
  },
}));

registerStoreReset(() => useScreenLockStore.setState(initialData()));
