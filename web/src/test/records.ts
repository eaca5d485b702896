import type { DeviceConfig } from '@/lib/agentRecords';

/** A device config as the agent reports it once the device is paired with a family. */
export const pairedDevice: DeviceConfig = {
  deviceId: 'd1',
  deviceToken: 't',
  profileId: 'p1',
  familyId: 'f1',
  isRegistered: true,
  supabaseUrl: 'https://example.test',
  supabaseAnonKey: 'k',
  lastSyncAt: null,
};
