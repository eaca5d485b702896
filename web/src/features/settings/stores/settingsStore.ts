/**
 * The interface's copy of the agent's settings record and weekly schedule. Reads never fail
 * towards a page (the outcome is in `settingsLoaded` / `error`); `updateSettings` passes its
 * failure on after storing the text.
 */
import { create } from 'zustand';
import { settingsApi } from '../api/settingsApi';
import type { SettingsRecord, SettingsUpdate, WeeklyScheduleEntry } from '@/lib/agentRecords';
import { registerStoreReset } from '@/lib/storeRegistry';
import { delay } from '@/lib/delay';

/** Waits before attempts 1..4 of the settings load. */
export const SETTINGS_RETRY_DELAYS_MS = [0, 300, 800, 1500] as const;

export const DEFAULT_SETTINGS: SettingsRecord = {
  dailyLimitMinutes: 120,
  warningMinutes: 10,
  timeExpiredAction: 'screen',
  hiddenMode: false,
  language: 'tr',
  onboardingCompleted: false,
  autoStart: false,
  pauseRequiresPin: false,
  autoStartTimer: false,
  childName: null,
  useWeeklySchedule: false,
  autoLoginMode: 'last_active',
  autoLoginProfileId: null,
  lastActiveProfileId: null,
  timeExpiredCountdownMinutes: 5,
  showExpiredActionButtons: true,
  autoUpdate: false,
  uninstallProtectionEnabled: true,
};

interface SettingsState {
  settings: SettingsRecord;
  weeklySchedule: WeeklyScheduleEntry[];
  isLoading: boolean;
  error: string | null;
  settingsLoaded: boolean;
  loadSettings(): Promise<void>;
  updateSettings(partial: SettingsUpdate): Promise<void>;
  setLanguage(lang: string): Promise<void>;
  loadWeeklySchedule(): Promise<void>;
}

const initialData = () => ({
  settings: { ...DEFAULT_SETTINGS },
  weeklySchedule: [] as WeeklyScheduleEntry[],
  isLoading: false,
  error: null as string | null,
  settingsLoaded: false,
});

async function reconcileAutostart(wanted: boolean): Promise<void> {
  try {
    const registered = Boolean(await settingsApi.isAutostartEnabled());
    if (registered !== wanted) await settingsApi.setAutostart(wanted);
  } catch (error) {
    console.error('Autostart reconcile failed:', error);
  }
}

export const useSettingsStore = create<SettingsState>()((set, get) => ({
  ...initialData(),

  async loadSettings() {
    set({ isLoading: true, error: null });
    let lastError = '';
    for (let attempt = 1; attempt <= SETTINGS_RETRY_DELAYS_MS.length; attempt++) {
      const wait = SETTINGS_RETRY_DELAYS_MS[attempt - 1];
      if (wait > 0) await delay(wait);
      try {
        const reply = await settingsApi.getSettings();
        const settings = { ...get().settings, ...(reply ?? {}) };
        set({ settings, isLoading: false, settingsLoaded: true, error: null });
        void get().loadWeeklySchedule();
        void reconcileAutostart(Boolean(settings.autoStart));
        return;
      } catch (error) {
        lastError = String(error);
        console.warn(`Failed to load settings (attempt ${attempt}):`, error);
      }
    }
    console.error('Failed to load settings after retries:', lastError);
    set({ isLoading: false, error: lastError });
  },

  async updateSettings(partial) {
    set({ isLoading: true, error: null });
    try {
      await settingsApi.updateSettings(partial);
    } catch (error) {
      set({ isLoading: false, error: String(error) });
      throw error;
    }
    const { weeklySchedule, ...fields } = partial;
    // The agent leaves a member sent as null unchanged; so does the copy.
    const changed = Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== null && value !== undefined));
    set((state) => ({
      settings: { ...state.settings, ...changed },
      ...(weeklySchedule ? { weeklySchedule } : {}),
      isLoading: false,
    }));
    if ('autoStart' in partial) {
      try {
        await settingsApi.setAutostart(Boolean(partial.autoStart));
      } catch (error) {
        console.error('Failed to sync OS autostart:', error);
      }
    }
  },

  setLanguage(lang) {
    return get().updateSettings({ language: lang });
  },

  async loadWeeklySchedule() {
    try {
      const list = await settingsApi.getWeeklySchedule();
      set({ weeklySchedule: Array.isArray(list) ? list : [] });
    } catch (error) {
      console.error('Failed to load weekly schedule:', error);
    }
  },
}));

registerStoreReset(() => useSettingsStore.setState(initialData()));
