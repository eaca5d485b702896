/**
 * Every command the interface sends to the agent, with the type of its reply. The arguments of each
 * command are the agent's own (`CommandArgs`, generated from its command table): a name here that
 * the table lacks does not compile.
 *
 * To call another command: add its row here and a function for it in the api module of its feature.
 * Components and stores call the api module.
 */
import type { CommandArgs } from './commandArgs.generated';
import type {
  AccountInfo,
  ChildRequest,
  ForegroundApp,
  InstalledApp,
  KillResult,
  UpdateOffer,
  UsageDay,
  DailyState,
  DeviceConfig,
  IncomingMessage,
  LocalMessage,
  LocalProfile,
  PairingResult,
  RealtimeStatus,
  ScreenLock,
  SettingsRecord,
  SyncResult,
  TimeRequestState,
  UsageLog,
  WeeklyScheduleEntry,
} from './agentRecords';

/** For the compiler only: what the agent answers. */
interface Reply<R> {
  readonly reply?: R;
}

const reply = <R>(): Reply<R> => ({});

export const agentCommands = {
  // Settings and the store
  get_settings: reply<Partial<SettingsRecord>>(),
  update_settings: reply<null>(),
  get_weekly_schedule: reply<WeeklyScheduleEntry[]>(),
  is_autostart_enabled: reply<boolean>(),
  set_autostart: reply<null>(),
  reset_database: reply<null>(),

  // PIN, parent session and profiles
  is_pin_set: reply<boolean>(),
  setup_pin: reply<null>(),
  verify_pin_cmd: reply<boolean>(),
  verify_secret_answer: reply<boolean>(),
  reset_pin: reply<null>(),
  end_parent_session: reply<null>(),
  get_secret_question: reply<string | null>(),
  get_profiles: reply<LocalProfile[]>(),
  create_profile: reply<unknown>(),
  delete_cloud_profile: reply<unknown>(),
  delete_profile: reply<null>(),
  login_profile: reply<null>(),
  get_active_profile: reply<LocalProfile | null>(),

  // Timer and today's budget
  get_daily_state: reply<DailyState>(),
  get_today_limit_minutes: reply<number | null>(),
  get_current_session_start: reply<string | null>(),
  start_timer: reply<null>(),
  resume_timer: reply<null>(),
  stop_timer: reply<null>(),
  pause_timer: reply<null>(),
  update_remaining_time: reply<boolean>(),
  set_manual_time: reply<null>(),
  mark_time_expired: reply<null>(),
  get_usage_stats: reply<UsageLog[]>(),
  is_session_locked: reply<boolean>(),
  is_idle_paused: reply<boolean>(),
  execute_time_expired_action: reply<null>(),

  get_usage_history: reply<UsageDay[]>(),

  // Screen lock and overlay mode
  unlock_screen_with_pin: reply<boolean>(),
  set_overlay_mode: reply<null>(),
  is_site_tracking_on: reply<boolean>(),

  // Time requests
  get_time_request_state: reply<TimeRequestState>(),
  create_child_request: reply<ChildRequest>(),
  update_child_request: reply<ChildRequest>(),
  cancel_child_request: reply<ChildRequest>(),

  get_pending_requests: reply<ChildRequest[]>(),
  respond_to_request: reply<unknown>(),

  // Family account and sync
  get_account_info: reply<AccountInfo>(),
  get_device_config: reply<DeviceConfig | null>(),
  pair_device: reply<PairingResult>(),
  unpair_device: reply<null>(),
  push_cloud_parent_pin: reply<boolean>(),
  sync_with_cloud: reply<SyncResult>(),
  periodic_sync: reply<SyncResult>(),
  request_sync: reply<null>(),
  get_realtime_status: reply<RealtimeStatus>(),

  // Messages and notices
  get_messages: reply<{ messages: LocalMessage[]; unread: number }>(),
  poll_messages: reply<{ unread: number; incoming: IncomingMessage[] }>(),
  send_message: reply<LocalMessage>(),
  retry_message: reply<boolean>(),
  mark_messages_read: reply<null>(),
  show_overlay_notification: reply<null>(),
  get_screen_lock: reply<ScreenLock>(),

  send_feedback: reply<unknown>(),

  // Applications on this computer
  get_current_foreground_app: reply<ForegroundApp | null>(),
  get_pending_activity_count: reply<number>(),
  list_installed_apps: reply<InstalledApp[]>(),
  kill_app: reply<KillResult>(),
  check_macos_accessibility_permission: reply<{ trusted: boolean }>(),
  request_macos_accessibility_permission: reply<unknown>(),
  is_os_user_admin: reply<boolean>(),

  // Self-update
  check_for_update: reply<UpdateOffer | null>(),
  install_update: reply<boolean | null>(),

  // Window and application
  frontend_ready: reply<null>(),
  show_window: reply<null>(),
  hide_window: reply<null>(),
  quit_app: reply<null>(),

  // Usage events
  record_app_event: reply<null>(),
} satisfies { [N in keyof CommandArgs]?: Reply<unknown> };

type Commands = typeof agentCommands;
export type CommandName = keyof Commands;

type OptionalKeys<S> = { [K in keyof S]-?: undefined extends S[K] ? K : never }[keyof S];
type RequiredKeys<S> = Exclude<keyof S, OptionalKeys<S>>;

/** The argument object of a command, with its optional keys optional. */
export type ArgsOf<N extends CommandName> = CommandArgs[N];

/** The rest parameters of a call: none without arguments, optional when none is required. */
export type ArgsParam<N extends CommandName> = [keyof ArgsOf<N>] extends [never]
  ? []
  : [RequiredKeys<ArgsOf<N>>] extends [never]
    ? [args?: ArgsOf<N>]
    : [args: ArgsOf<N>];

export type ReplyOf<N extends CommandName> = Commands[N] extends Reply<infer R> ? R : never;
