import type { AccountInfo } from '@/lib/agentRecords';
import { invoke } from '@/lib/bridge';

/** The family account the device is paired with, read from the backend by the agent. */
export const accountApi = {
  // The agent passes the backend's answer on unread: anything but an object describes nothing.
  getAccountInfo: async (): Promise<AccountInfo> => {
    const reply = await invoke('get_account_info');
    return reply !== null && typeof reply === 'object' && !Array.isArray(reply) ? (reply as AccountInfo) : {};
  },
};
