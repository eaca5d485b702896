import { invoke } from '@/lib/bridge';

export const screenLockApi = {
  getScreenLock: () => invoke('get_screen_lock'),
};
