import { invoke } from '@/lib/bridge';

/** The family account the device is paired with, read from the backend by the agent. */
export const accountApi = {
  getAccountInfo: () => invoke('get_account_info'),
};
