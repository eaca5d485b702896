/**
 * Whole records as the agent sends them, for fake replies: each builder fills what a test leaves
 * out with the agent's own defaults, so a reply has every key the agent writes and no other.
 */
import type {
  ChildRequest,
  CloudChanged,
  DailyState,
  DeviceConfig,
  LocalMessage,
  PairingResult,
  SettingsRecord,
  SyncResult,
  TimeRequestState,
} from '@/lib/agentContract.generated';
import { DEFAULT_SETTINGS } from '@/features/settings/stores/settingsStore';

export const settingsRecord = (fields: Partial<SettingsRecord> = {}): SettingsRecord => ({ ...DEFAULT_SETTINGS, ...fields });

export const dailyState = (fields: Partial<DailyState> = {}): DailyState => ({
  profileId: 'p1',
  date: '2024-05-06',
  remainingMinutes: 120,
  extraMinutes: 0,
  usedMinutes: 0,
  manualMinutes: 0,
  isActive: false,
  offTimerMinutes: 0,
  manualLimit: null,
  othersUsed: 0,
  othersBonus: 0,
  dayAdjust: 0,
  ...fields,
});

export const deviceConfig = (fields: Partial<DeviceConfig> = {}): DeviceConfig => ({
  deviceId: null,
  deviceToken: null,
  profileId: null,
  familyId: null,
  isRegistered: false,
  supabaseUrl: '',
  supabaseAnonKey: '',
  lastSyncAt: null,
  ...fields,
});

/** A device config as the agent reports it once the device is paired with a family. */
export const pairedDevice: DeviceConfig = deviceConfig({
  deviceId: 'd1',
  deviceToken: 't',
  profileId: 'p1',
  familyId: 'f1',
  isRegistered: true,
  supabaseUrl: 'https://example.test',
  supabaseAnonKey: 'k',
});

export const syncResult = (fields: Partial<SyncResult> = {}): SyncResult => ({
  success: true,
  settingsUpdated: false,
  scheduleEntries: 0,
  timeAdded: 0,
  error: null,
  activeProfileId: null,
  ...fields,
});

export const pairingResult = (fields: Partial<PairingResult> = {}): PairingResult => ({
  success: true,
  deviceId: null,
  profileId: null,
  familyId: null,
  childName: null,
  error: null,
  ...fields,
});

export const localMessage = (fields: Partial<LocalMessage> = {}): LocalMessage => ({
  id: 1,
  cloudId: null,
  clientId: 'c1',
  sender: 'child',
  parentName: null,
  body: '',
  createdAt: '2024-05-06T10:00:00+03:00',
  readAt: null,
  synced: false,
  error: null,
  ...fields,
});

export const childRequest = (fields: Partial<ChildRequest> = {}): ChildRequest => ({
  id: 1,
  profileId: 'p1',
  createdAt: '2024-05-06T10:00:00+03:00',
  reason: null,
  requestedMinutes: 15,
  status: 'pending',
  respondedAt: null,
  supabaseId: null,
  ...fields,
});

export const timeRequestState = (fields: Partial<TimeRequestState> = {}): TimeRequestState => ({
  openRequest: null,
  lastClosed: null,
  cooldownUntil: null,
  ...fields,
});

export const cloudChanged = (domains: string[], activeProfileId: string | null = null): CloudChanged => ({
  domains,
  activeProfileId,
});
