/**
 * The dashboard's edit form of the device and profile settings. The form follows the settings
 * store field by field: a field the parent has not touched takes each new stored value, an edited
 * field keeps the edit until Save. The draft lives for one visit of the page: leaving the page
 * or selecting another profile throws unsaved edits away.
 */
import { create } from 'zustand';
import type { SettingsRecord, WeeklyScheduleEntry } from '@/lib/agentRecords';
import { registerStoreReset } from '@/lib/storeRegistry';

export const FORM_FIELDS = [
  'dailyLimitMinutes',
  'warningMinutes',
  'timeExpiredAction',
  'hiddenMode',
  'autoStart',
  'autoStartTimer',
  'pauseRequiresPin',
  'useWeeklySchedule',
  'autoLoginMode',
  'autoLoginProfileId',
  'timeExpiredCountdownMinutes',
  'showExpiredActionButtons',
  'autoUpdate',
  'uninstallProtectionEnabled',
] as const;

export type FormField = (typeof FORM_FIELDS)[number];
export type SettingsForm = Pick<SettingsRecord, FormField>;

export function pickForm(settings: SettingsRecord): SettingsForm {
  return Object.fromEntries(FORM_FIELDS.map((field) => [field, settings[field]])) as unknown as SettingsForm;
}

/** The form after the store moved: untouched fields take the store's value, edits stay. */
export function followStore(form: SettingsForm | null, snapshot: SettingsForm | null, stored: SettingsForm): SettingsForm {
  if (form === null || snapshot === null) return { ...stored };
  const next = { ...form } as Record<FormField, unknown>;
  for (const field of FORM_FIELDS) if (form[field] === snapshot[field]) next[field] = stored[field];
  return next as SettingsForm;
}

const sameSchedule = (a: WeeklyScheduleEntry[], b: WeeklyScheduleEntry[]) => JSON.stringify(a) === JSON.stringify(b);

/** The schedule copy follows the store as a whole list by the same rule. */
export function followSchedule(
  copy: WeeklyScheduleEntry[] | null,
  snapshot: WeeklyScheduleEntry[] | null,
  stored: WeeklyScheduleEntry[],
): WeeklyScheduleEntry[] {
  if (copy === null || snapshot === null || sameSchedule(copy, snapshot)) return stored.map((entry) => ({ ...entry }));
  return copy;
}

/** A day missing from the schedule reads as two hours, enabled. */
export function scheduleDay(schedule: WeeklyScheduleEntry[], dayOfWeek: number): WeeklyScheduleEntry {
  return schedule.find((entry) => entry.dayOfWeek === dayOfWeek) ?? { dayOfWeek, limitMinutes: 120, enabled: true };
}

export function withDay(schedule: WeeklyScheduleEntry[], entry: WeeklyScheduleEntry): WeeklyScheduleEntry[] {
  const rest = schedule.filter((e) => e.dayOfWeek !== entry.dayOfWeek);
  return [...rest, entry].sort((a, b) => a.dayOfWeek - b.dayOfWeek);
}

export function isDirty(draft: Pick<DraftState, 'form' | 'snapshot' | 'schedule' | 'scheduleSnapshot'>): boolean {
  const { form, snapshot, schedule, scheduleSnapshot } = draft;
  const fieldsEdited = form !== null && snapshot !== null && FORM_FIELDS.some((field) => form[field] !== snapshot[field]);
  const scheduleEdited = schedule !== null && scheduleSnapshot !== null && !sameSchedule(schedule, scheduleSnapshot);
  return fieldsEdited || scheduleEdited;
}

interface DraftState {
  selectedProfileId: string | null;
  form: SettingsForm | null;
  snapshot: SettingsForm | null;
  schedule: WeeklyScheduleEntry[] | null;
  scheduleSnapshot: WeeklyScheduleEntry[] | null;
  /** Applies the store's current values by the follow rule. */
  follow(stored: SettingsForm, storedSchedule: WeeklyScheduleEntry[]): void;
  edit(patch: Partial<SettingsForm>): void;
  editSchedule(schedule: WeeklyScheduleEntry[]): void;
  /** Another profile: its settings replace the form entirely once they arrive. */
  select(profileId: string): void;
}

const initialDraft = () => ({
  selectedProfileId: null as string | null,
  form: null as SettingsForm | null,
  snapshot: null as SettingsForm | null,
  schedule: null as WeeklyScheduleEntry[] | null,
  scheduleSnapshot: null as WeeklyScheduleEntry[] | null,
});

export const useDashboardDraft = create<DraftState>()((set) => ({
  ...initialDraft(),
  follow(stored, storedSchedule) {
    set((s) => ({
      form: followStore(s.form, s.snapshot, stored),
      snapshot: { ...stored },
      schedule: followSchedule(s.schedule, s.scheduleSnapshot, storedSchedule),
      scheduleSnapshot: storedSchedule.map((entry) => ({ ...entry })),
    }));
  },
  edit(patch) {
    set((s) => (s.form ? { form: { ...s.form, ...patch } } : {}));
  },
  editSchedule(schedule) {
    set({ schedule });
  },
  select(profileId) {
    set({ selectedProfileId: profileId, snapshot: null, scheduleSnapshot: null });
  },
}));

export const resetDashboardDraft = () => useDashboardDraft.setState(initialDraft());

registerStoreReset(resetDashboardDraft);
