/**
 * Every command the interface sends to the agent, with its argument keys and the types of its
 * arguments and reply. The bridge takes only these names and argument objects; a test checks each
 * name and key against the agent's own command table.
 *
 * To call another command: add its row here (argument keys camelCase, exactly as the agent's table
 * names them; `arg` for a required value, `optionalArg` for one that may be left out) and a
 * function for it in the api module of its feature. Components and stores call the api module.
 */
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
  PairingRequest,
  PairingResult,
  RealtimeStatus,
  ScreenLock,
  SettingsRecord,
  SettingsUpdate,
  SyncResult,
  TimeRequestState,
  UsageLog,
  WeeklyScheduleEntry,
} from './agentRecords';

/**
 * The kind of value the agent decodes an argument as: "integer" refuses a fraction, "object" is a
 * record of its own. A test checks each kind, and whether the value may be absent or null, against
 * the agent's declaration of the command.
 */
export type ArgKind = 'string' | 'integer' | 'number' | 'boolean' | 'object';

/** One argument: whether it may be left out or null, its kind, and (for the compiler only) its type. */
export interface ArgSpec<T = unknown, Optional extends boolean = boolean> {
  readonly optional: Optional;
  readonly kind: ArgKind;
  readonly nullable: boolean;
  readonly type?: T;
}

export const arg = <T>(kind: ArgKind, nullable = false): ArgSpec<T, false> => ({ optional: false, kind, nullable });
export const optionalArg = <T>(kind: ArgKind, nullable = false): ArgSpec<T, true> => ({ optional: true, kind, nullable });

type ArgSchema = Record<string, ArgSpec>;

export interface CommandSpec<S extends ArgSchema = ArgSchema, R = unknown> {
  readonly args: S;
  /** For the compiler only: what the agent answers. */
  readonly reply?: R;
}

/** `command({ key: arg<T>('kind') }).returns<Reply>()`; no schema for a command without arguments. */
function command<S extends ArgSchema = Record<never, never>>(args: S = {} as S) {
  return { returns: <R>(): CommandSpec<S, R> => ({ args }) };
}

export const agentCommands = {
  // Settings and the store
  get_settings: command().returns<Partial<SettingsRecord>>(),
  update_settings: command({ settings: arg<SettingsUpdate>('object') }).returns<null>(),
  get_weekly_schedule: command().returns<WeeklyScheduleEntry[]>(),
  is_autostart_enabled: command().returns<boolean>(),
  set_autostart: command({ enable: arg<boolean>('boolean') }).returns<null>(),
  reset_database: command().returns<null>(),

  // PIN, parent session and profiles
  is_pin_set: command().returns<boolean>(),
  setup_pin: command({ pin: arg<string>('string'), secretQuestion: arg<string>('string'), secretAnswer: arg<string>('string') }).returns<null>(),
  verify_pin_cmd: command({ pin: arg<string>('string') }).returns<boolean>(),
  verify_secret_answer: command({ answer: arg<string>('string') }).returns<boolean>(),
  reset_pin: command({ newPin: arg<string>('string') }).returns<null>(),
  end_parent_session: command().returns<null>(),
  get_secret_question: command().returns<string | null>(),
  get_profiles: command().returns<LocalProfile[]>(),
  create_profile: command({ name: arg<string>('string') }).returns<unknown>(),
  delete_cloud_profile: command({ profileId: arg<string>('string') }).returns<unknown>(),
  delete_profile: command({ profileId: arg<string>('string') }).returns<null>(),
  login_profile: command({ profileId: arg<string>('string'), pin: optionalArg<string>('string') }).returns<null>(),
  get_active_profile: command().returns<LocalProfile | null>(),

  // Timer and today's budget
  get_daily_state: command().returns<DailyState>(),
  get_today_limit_minutes: command().returns<number | null>(),
  get_current_session_start: command().returns<string | null>(),
  start_timer: command().returns<null>(),
  resume_timer: command().returns<null>(),
  stop_timer: command().returns<null>(),
  pause_timer: command().returns<null>(),
  update_remaining_time: command({ remainingMinutes: arg<number>('integer'), usedMinutes: arg<number>('integer') }).returns<boolean>(),
  set_manual_time: command({ minutes: arg<number>('integer') }).returns<null>(),
  mark_time_expired: command().returns<null>(),
  get_usage_stats: command({ startDate: arg<string>('string'), endDate: arg<string>('string') }).returns<UsageLog[]>(),
  is_session_locked: command().returns<boolean>(),
  is_idle_paused: command().returns<boolean>(),
  execute_time_expired_action: command({ action: arg<string>('string') }).returns<null>(),

  get_usage_history: command({ startDate: arg<string>('string'), endDate: arg<string>('string') }).returns<UsageDay[]>(),

  // Screen lock and overlay mode
  unlock_screen_with_pin: command({ pin: arg<string>('string') }).returns<boolean>(),
  set_overlay_mode: command({ enable: arg<boolean>('boolean') }).returns<null>(),
  is_site_tracking_on: command().returns<boolean>(),

  // Time requests
  get_time_request_state: command().returns<TimeRequestState>(),
  create_child_request: command({ requestedMinutes: arg<number>('integer'), reason: arg<string | null>('string', true) }).returns<ChildRequest>(),
  update_child_request: command({ id: arg<number>('integer'), requestedMinutes: arg<number>('integer'), reason: arg<string | null>('string', true) }).returns<ChildRequest>(),
  cancel_child_request: command({ id: arg<number>('integer') }).returns<ChildRequest>(),

  get_pending_requests: command().returns<ChildRequest[]>(),
  respond_to_request: command({ id: arg<number>('integer'), approved: arg<boolean>('boolean') }).returns<unknown>(),

  // Family account and sync
  get_account_info: command().returns<AccountInfo>(),
  get_device_config: command().returns<DeviceConfig | null>(),
  pair_device: command({ request: arg<PairingRequest>('object') }).returns<PairingResult>(),
  unpair_device: command().returns<null>(),
  push_cloud_parent_pin: command({ pin: arg<string>('string') }).returns<boolean>(),
  sync_with_cloud: command().returns<SyncResult>(),
  periodic_sync: command().returns<SyncResult>(),
  request_sync: command({ all: arg<boolean>('boolean') }).returns<null>(),
  get_realtime_status: command().returns<RealtimeStatus>(),

  // Messages and notices
  get_messages: command().returns<{ messages: LocalMessage[]; unread: number }>(),
  poll_messages: command().returns<{ unread: number; incoming: IncomingMessage[] }>(),
  send_message: command({ body: arg<string>('string') }).returns<LocalMessage>(),
  retry_message: command({ clientId: arg<string>('string') }).returns<boolean>(),
  mark_messages_read: command().returns<null>(),
  show_overlay_notification: command({ title: arg<string>('string'), body: arg<string>('string'), lang: arg<string>('string') }).returns<null>(),
  get_screen_lock: command().returns<ScreenLock>(),

  send_feedback: command({
    category: arg<string>('string'),
    message: arg<string>('string'),
    email: arg<string>('string'),
    rating: arg<number | null>('integer', true),
    appVersion: arg<string | null>('string', true),
  }).returns<unknown>(),

  // Applications on this computer
  get_current_foreground_app: command().returns<ForegroundApp | null>(),
  get_pending_activity_count: command().returns<number>(),
  list_installed_apps: command().returns<InstalledApp[]>(),
  kill_app: command({ spec: arg<{ app_id: string }>('object') }).returns<KillResult>(),
  check_macos_accessibility_permission: command().returns<{ trusted: boolean }>(),
  request_macos_accessibility_permission: command().returns<unknown>(),
  is_os_user_admin: command().returns<boolean>(),

  // Self-update
  check_for_update: command().returns<UpdateOffer | null>(),
  install_update: command().returns<boolean | null>(),

  // Window and application
  frontend_ready: command({ isExpired: arg<boolean>('boolean') }).returns<null>(),
  show_window: command().returns<null>(),
  hide_window: command().returns<null>(),
  quit_app: command().returns<null>(),

  // Usage events
  record_app_event: command({
    supabaseUrl: arg<string>('string'),
    supabaseAnonKey: arg<string>('string'),
    installId: arg<string>('string'),
    event: arg<string>('string'),
  }).returns<null>(),
} satisfies Record<string, CommandSpec>;

type Commands = typeof agentCommands;
export type CommandName = keyof Commands;

type Schema<N extends CommandName> = Commands[N]['args'];
type ValueOf<A> = A extends ArgSpec<infer T> ? T : never;
type RequiredKeys<S> = { [K in keyof S]: S[K] extends ArgSpec<unknown, false> ? K : never }[keyof S];
type OptionalKeys<S> = Exclude<keyof S, RequiredKeys<S>>;

/** The argument object of a command, with its optional keys optional. */
export type ArgsOf<N extends CommandName> = { [K in RequiredKeys<Schema<N>>]: ValueOf<Schema<N>[K]> } & {
  [K in OptionalKeys<Schema<N>>]?: ValueOf<Schema<N>[K]>;
};

/** The rest parameters of a call: none without arguments, optional when none is required. */
export type ArgsParam<N extends CommandName> = [keyof Schema<N>] extends [never]
  ? []
  : [RequiredKeys<Schema<N>>] extends [never]
    ? [args?: ArgsOf<N>]
    : [args: ArgsOf<N>];

export type ReplyOf<N extends CommandName> = Commands[N] extends CommandSpec<ArgSchema, infer R> ? R : never;

/** Each command's arguments as the interface sends them, in order. */
export function commandArgSpecs(): Map<string, Array<[string, ArgSpec]>> {
  return new Map(Object.entries(agentCommands).map(([name, spec]) => [name, Object.entries(spec.args as ArgSchema)]));
}

/** The argument keys each command may send. */
export function commandArgKeys(): Map<string, string[]> {
  return new Map(Object.entries(agentCommands).map(([name, spec]) => [name, Object.keys(spec.args)]));
}
