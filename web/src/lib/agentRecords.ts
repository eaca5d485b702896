/**
 * The records the agent sends and receives through its commands, as JSON with camelCase keys.
 * They are the agent's contract, shared by every feature; the features own what they do with them.
 */

/** Today's budget of the active profile; minutes are real numbers, missing numbers count as 0. */
export interface DailyState {
  profileId?: string;
  date: string;
  remainingMinutes: number;
  extraMinutes?: number;
  usedMinutes?: number;
  manualMinutes?: number;
  isActive: boolean;
  offTimerMinutes?: number;
  manualLimit?: number | null;
  othersUsed?: number;
  othersBonus?: number;
  dayAdjust?: number;
}

export interface UsageLog {
  id: number;
  profileId: string | null;
  date: string;
  startTime: string;
  endTime: string | null;
  durationMinutes: number | null;
  wasForceStopped: boolean;
}

/** A child profile as the agent keeps it on this device. */
export interface LocalProfile {
  id: string;
  name: string;
  avatarUrl: string | null;
  pinHash: string | null;
  createdAt: string;
}

export interface WeeklyScheduleEntry {
  dayOfWeek: number;
  limitMinutes: number;
  enabled: boolean;
}

/** The `get_settings` reply: device settings, the active profile's settings and the child name. */
export interface SettingsRecord {
  dailyLimitMinutes: number;
  warningMinutes: number;
  timeExpiredAction: string;
  hiddenMode: boolean;
  language: string;
  onboardingCompleted: boolean;
  autoStart: boolean;
  pauseRequiresPin: boolean;
  autoStartTimer: boolean;
  childName: string | null;
  useWeeklySchedule: boolean;
  autoLoginMode: string;
  autoLoginProfileId: string | null;
  lastActiveProfileId: string | null;
  timeExpiredCountdownMinutes: number;
  showExpiredActionButtons: boolean;
  autoUpdate: boolean;
  uninstallProtectionEnabled: boolean;
  /** The parent pages edit further profile settings that travel in the same record. */
  [extra: string]: unknown;
}

/** The changed fields only, as `update_settings` takes them. */
export type SettingsUpdate = Partial<SettingsRecord> & { weeklySchedule?: WeeklyScheduleEntry[] };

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

export interface RealtimeStatus {
  connected: boolean;
}

export interface LocalMessage {
  id: number;
  cloudId: string | null;
  clientId: string;
  sender: 'child' | 'parent' | string;
  parentName: string | null;
  body: string;
  createdAt: string;
  readAt: string | null;
  synced: boolean;
  error: string | null;
}

/** A parent message that arrived with a poll. */
export interface IncomingMessage {
  parentName: string | null;
  body: string;
}

export interface ScreenLock {
  locked: boolean;
  message: string | null;
  lockedAt: string | null;
}

/** A time request of the child as the agent keeps it on this device. */
export interface ChildRequest {
  id: number;
  requestedMinutes: number;
  reason: string | null;
  status: 'pending' | 'approved' | 'applied' | 'rejected' | 'cancelled' | string;
  createdAt: string;
}

export interface TimeRequestState {
  openRequest: ChildRequest | null;
  lastClosed: ChildRequest | null;
  cooldownUntil: string | null;
}

/** The backend's minutes of one day for the active profile, across the family's devices. */
export interface UsageDay {
  date: string;
  minutes: number;
}

/** The family account this device is paired with, as the backend describes it. */
export interface AccountInfo {
  family?: { name?: string | null } | null;
  parents?: Array<{ name?: string | null; email?: string | null }> | null;
  children_count?: number | null;
  device?: { name?: string | null; child_name?: string | null; paired_at?: string | null } | null;
}

export interface ForegroundApp {
  appId: string | null;
  displayName: string | null;
  platform: string | null;
}

export interface InstalledApp {
  app_id: string;
  display_name: string | null;
  publisher: string | null;
  platform: string | null;
  exe_path: string | null;
  icon_url: string | null;
  category: string | null;
}

/** Which processes `kill_app` ends: each key may be left out or null. */
export interface KillSpec {
  pid?: number | null;
  app_id?: string | null;
  process_name?: string | null;
}

export interface KillResult {
  killed_pids: number[];
  matched_but_failed: number[];
}

/** A newer version offered by the update feed. */
export interface UpdateOffer {
  version: string;
  currentVersion?: string;
  body?: string | null;
  date?: string | null;
}

/** The records the page sends as command arguments, by the agent's name for them. */
export interface ArgRecords {
  KillSpec: KillSpec;
  PairingRequest: PairingRequest;
  SettingsUpdate: SettingsUpdate;
}

/** An argument record by the agent's name; one the page has not typed above is never sendable. */
export type ArgRecord<N extends string> = N extends keyof ArgRecords ? ArgRecords[N] : never;
