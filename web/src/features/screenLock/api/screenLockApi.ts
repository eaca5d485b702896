import { invoke } from '../../../lib/bridge';

export interface ScreenLock {
  locked: boolean;
  message: string | null;
  lockedAt: string | null;
}

export const screenLockApi = {
  getScreenLock: () => invoke<ScreenLock>('get_screen_lock'),
};
