import { invoke } from '@/lib/bridge';
import type { PairingRequest } from '@/lib/agentRecords';

export const cloudApi = {
  getDeviceConfig: () => invoke('get_device_config'),
  pairDevice: (request: PairingRequest) => invoke('pair_device', { request }),
  unpairDevice: () => invoke('unpair_device'),
  pushCloudParentPin: (pin: string) => invoke('push_cloud_parent_pin', { pin }),
  syncWithCloud: () => invoke('sync_with_cloud'),
  periodicSync: () => invoke('periodic_sync'),
  requestSync: (all: boolean) => invoke('request_sync', { all }),
  getRealtimeStatus: () => invoke('get_realtime_status'),
};
