import { invoke } from '../../../lib/bridge';

export interface DeviceConfig {
  deviceId: string | null;
  deviceToken: string | null;
  profileId: string | null;
  familyId: string | null;
  isRegistered: boolean;
  supabaseUrl: string | null;
  supabaseAnonKey: string | null;
  lastSyncAt: string | null;
}

export interface SyncResult {
  success: boolean;
  settingsUpdated: boolean;
  scheduleEntries: number;
  timeAdded: number;
  error: string | null;
  activeProfileId?: string | null;
}

export interface PairingRequest {
  code: string;
  supabaseUrl: string;
  supabaseAnonKey: string;
}

export interface PairingResult {
  success: boolean;
  deviceId: string | null;
  profileId: string | null;
  familyId: string | null;
  childName: string | null;
  error: string | null;
}

export const cloudApi = {
  getDeviceConfig: () => invoke<DeviceConfig | null>('get_device_config'),
  pairDevice: (request: PairingRequest) => invoke<PairingResult>('pair_device', { request }),
  unpairDevice: () => invoke<null>('unpair_device'),
  pushCloudParentPin: (pin: string) => invoke<boolean>('push_cloud_parent_pin', { pin }),
  syncWithCloud: () => invoke<SyncResult>('sync_with_cloud'),
  periodicSync: () => invoke<SyncResult>('periodic_sync'),
  requestSync: (all: boolean) => invoke<null>('request_sync', { all }),
  loginProfile: (profileId: string) => invoke<null>('login_profile', { profileId }),
  getRealtimeStatus: () => invoke<{ connected: boolean }>('get_realtime_status'),
};
