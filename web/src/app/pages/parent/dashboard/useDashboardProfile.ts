/**
 * The dashboard's profile and its edit form. The form belongs to one visit of the page and always
 * shows the active profile's settings: on arrival, and whenever another profile becomes active
 * (a tile, a pairing, a cloud change), that profile is selected, logged in (without the background
 * sync) and its settings, schedule and day loaded; untouched fields follow the store.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { agentErrorText } from '@/lib/agentErrors';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { pickForm, resetDashboardDraft, useDashboardDraft } from '@/features/settings/settingsForm';
import { loginProfile } from '../../../flows/login';

export function useDashboardProfile() {
  const { t } = useTranslation();
  const profiles = useAuthStore((s) => s.profiles);
  const activeId = useAuthStore((s) => s.activeProfile?.id ?? null);
  const settings = useSettingsStore((s) => s.settings);
  const storedSchedule = useSettingsStore((s) => s.weeklySchedule);
  const draft = useDashboardDraft();
  const { selectedProfileId } = draft;
  const selecting = useRef<string | null>(null);
  // While a profile is being selected its settings are on their way: the form waits for them.
  const [selectingId, setSelectingId] = useState<string | null>(null);

  // The form belongs to this visit: what comes back is the stored settings of the active profile.
  useEffect(() => {
    resetDashboardDraft();
    return () => resetDashboardDraft();
  }, []);

  const selectProfile = useCallback(
    async (id: string) => {
      const { selectedProfileId: current } = useDashboardDraft.getState();
      const active = useAuthStore.getState().activeProfile?.id ?? null;
      if (selecting.current === id || (id === current && id === active)) return;
      selecting.current = id;
      setSelectingId(id);
      if (id !== current) useDashboardDraft.getState().select(id);
      try {
        if (id !== active && !(await loginProfile(id, undefined, { sync: false }))) {
          throw new Error(useAuthStore.getState().error ?? 'login failed');
        }
        await useSettingsStore.getState().loadSettings();
        await useSettingsStore.getState().loadWeeklySchedule();
        await useTimerStore.getState().loadDailyState();
      } catch (error) {
        console.error('Failed to select profile:', error);
        toast.error(t('errors.generic'));
      } finally {
        selecting.current = null;
        setSelectingId(null);
      }
    },
    [t],
  );

  // The settings on show are always the active profile's: when another profile becomes active
  // behind the page's back (a pairing, a cloud change), the page selects it.
  useEffect(() => {
    if (profiles.length === 0 || selectingId !== null) return;
    if (selectedProfileId === null) void selectProfile(activeId ?? profiles[0].id);
    else if (activeId !== null && activeId !== selectedProfileId) void selectProfile(activeId);
  }, [profiles, selectedProfileId, selectingId, activeId, selectProfile]);

  // The form follows the store; the key changes only when a followed value does.
  const storedKey = JSON.stringify([pickForm(settings), storedSchedule, selectedProfileId]);
  useEffect(() => {
    useDashboardDraft.getState().follow(pickForm(useSettingsStore.getState().settings), useSettingsStore.getState().weeklySchedule);
  }, [storedKey]);

  /** Saves the form and the schedule to the profile the card names, then shows what the agent stored. */
  const save = async () => {
    const { form: edited, schedule: editedSchedule, selectedProfileId: named } = useDashboardDraft.getState();
    if (!edited) return;
    try {
      // The agent saves to the active profile: it must be the one the card names.
      const active = useAuthStore.getState().activeProfile?.id ?? null;
      if (named !== null && named !== active && !(await loginProfile(named, undefined, { sync: false }))) {
        throw new Error(useAuthStore.getState().error ?? 'login failed');
      }
      await useSettingsStore.getState().updateSettings({ ...edited, weeklySchedule: editedSchedule ?? [] });
      // Show what the agent stored, not what was typed, and the day it made of it.
      await useSettingsStore.getState().loadSettings();
      await useTimerStore.getState().loadDailyState();
      toast.success(t('common.success'));
    } catch (error) {
      console.error('Failed to save settings:', error);
      toast.error(agentErrorText(error));
    }
  };

  return { draft, profiles, selectingId, selectProfile, save };
}
