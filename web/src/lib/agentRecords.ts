/**
 * The records the agent sends and receives through its commands and events, as JSON. They are the
 * agent's contract, generated from its command map (agentContract.generated.ts); the features own
 * what they do with them.
 */
export type {
  ChildRequest,
  DailyState,
  DeviceConfig,
  ForegroundApp,
  IncomingMessage,
  InstalledApp,
  KillResult,
  KillSpec,
  LocalMessage,
  LocalProfile,
  PairingRequest,
  PairingResult,
  RealtimeStatus,
  ScreenLock,
  SettingsRecord,
  SettingsUpdate,
  SyncResult,
  TimeRequestState,
  UpdateOffer,
  UpdateProgress,
  UsageDay,
  UsageLog,
  WeeklyScheduleEntry,
  WindowVisibility,
} from './agentContract.generated';

/**
 * The family account this device is paired with, as the backend describes it. The agent passes the
 * backend's answer on unread (`get_account_info` answers `unknown`), so every part may be missing.
 */
export interface AccountInfo {
  family?: { name?: string | null } | null;
  parents?: Array<{ name?: string | null; email?: string | null }> | null;
  children_count?: number | null;
  device?: { name?: string | null; child_name?: string | null; paired_at?: string | null } | null;
}
