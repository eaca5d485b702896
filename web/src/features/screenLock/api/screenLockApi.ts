import { invoke } from '@/lib/bridge';

export const screenLockApi = {
  getScreenLock: () => invoke('get_screen_lock'),
  /** Answers whether the PIN lifted the lock; it opens no parent session. */
  unlockWithPin: (pin: string) => invoke('unlock_screen_with_pin', { pin }),
};
