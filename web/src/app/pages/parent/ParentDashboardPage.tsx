/**
 * "/parent": where the parent lands after the PIN. It stops the child's timer, shows today's
 * budget of the profile being edited, answers time requests, sets the remaining time by hand,
 * manages the profiles, and edits the device and profile settings, saved together.
 * Every figure is the agent's, through the budget formulas shared with the child's pages.
 */
import { useEffect } from 'react';
import { Badge, Button, Typography } from 'antd';
import { useNavigate } from 'react-router';
import { paths } from '@/config/paths';
import { useTranslation } from 'react-i18next';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { allowedMinutes, todayLimit, usedTotalMinutes } from '@/features/timer/budget';
import { useDurationText } from '@/features/timer/useDurationText';
import { useManualMinutes } from '@/features/timer/useManualMinutes';
import { UpdateDialog } from '@/features/updater/components/UpdateDialog';
import { isDirty } from '@/features/settings/settingsForm';
import { changeLanguage } from '@/features/settings/changeLanguage';
import { ProfilesCard } from '@/features/auth/components/ProfilesCard';
import { RequestsCard } from '@/features/requests/components/RequestsCard';
import { usePendingRequests } from '@/features/requests/hooks/usePendingRequests';
import { TodayCard } from '@/features/timer/components/TodayCard';
import { ManualTimeCard } from '@/features/timer/components/ManualTimeCard';
import { TimeSettingsCard } from '@/features/settings/components/TimeSettingsCard';
import { ExpiryCard } from '@/features/settings/components/ExpiryCard';
import { BehaviourSettingsCard } from '@/features/settings/components/BehaviourSettingsCard';
import { ActivityLinkCard } from '@/features/activity/components/ActivityLinkCard';
import { AdminAccountWarning } from '@/features/activity/components/AdminAccountWarning';
import { CloudSummaryCard } from '@/features/cloud/components/CloudSummaryCard';
import { useDashboardProfile } from './dashboard/useDashboardProfile';
import './parent.css';

const reloadDay = () => useTimerStore.getState().loadDailyState();

export function ParentDashboardPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const duration = useDurationText();
  const language = useSettingsStore((s) => s.settings.language);
  const dailyLimitMinutes = useSettingsStore((s) => s.settings.dailyLimitMinutes);
  const dailyState = useTimerStore((s) => s.dailyState);
  const todayLimitMinutes = useTimerStore((s) => s.todayLimitMinutes);
  const { draft, profiles, selectingId, selectProfile, save } = useDashboardProfile();
  const { selectedProfileId, form, schedule } = draft;
  const requests = usePendingRequests(reloadDay);
  const manual = useManualMinutes();

  // Entering the parent's side stops the child's timer.
  useEffect(() => {
    useTimerStore
      .getState()
      .stopTimer()
      .catch((error: unknown) => console.error('Failed to stop timer while entering parent panel:', error));
    void useAuthStore.getState().loadProfiles();
  }, []);

  const limit = todayLimit(todayLimitMinutes, dailyLimitMinutes);
  const allowed = allowedMinutes(dailyState, limit);
  const used = usedTotalMinutes(dailyState);
  const budget = { limit, allowed, used, remaining: Math.max(0, allowed - used), overtime: Math.max(0, used - allowed) };

  const saveButton = (block: boolean) => {
    const button = (
      <Button type="primary" size={block ? 'large' : 'middle'} block={block} onClick={() => void save()} data-testid={block ? 'save-bottom' : 'save-top'}>
        {t('common.save')}
      </Button>
    );
    // The dot tells of unsaved edits next to the heading.
    return block ? button : <Badge dot={isDirty(draft)} offset={[-4, 4]}>{button}</Badge>;
  };

  return (
    <div className="parent-page">
      <UpdateDialog />
      <AdminAccountWarning />
      <div className="parent-heading">
        <div>
          <Typography.Title level={3} style={{ margin: 0 }}>
            {t('parent.dashboard.title')}
          </Typography.Title>
          <Typography.Text type="secondary" data-testid="today-usage">
            {t('parent.dashboard.todayUsage')}: {duration(used)}
          </Typography.Text>
        </div>
        {saveButton(false)}
      </div>
      <ProfilesCard selectedProfileId={selectedProfileId} onSelect={(id) => void selectProfile(id)} />
      <RequestsCard requests={requests.pending} onAnswer={(request, approved) => void requests.answer(request, approved)} />
      <TodayCard budget={budget} day={dailyState} duration={duration} />
      <ActivityLinkCard onOpen={() => navigate(paths.parent.activity)} />
      <ManualTimeCard minutes={manual.minutes} onChange={manual.setMinutes} onApply={() => void manual.apply()} />
      {form && selectingId === null && (selectedProfileId !== null || profiles.length === 0) && (
        <>
          <TimeSettingsCard form={form} schedule={schedule ?? []} onEdit={draft.edit} onSchedule={draft.editSchedule} />
          <ExpiryCard form={form} onEdit={draft.edit} />
          <BehaviourSettingsCard
            form={form}
            language={language === 'en' ? 'en' : 'tr'}
            profiles={profiles}
            onEdit={draft.edit}
            onLanguage={(lang) => void changeLanguage(lang)}
          />
        </>
      )}
      <CloudSummaryCard onOpen={() => navigate(paths.parent.cloud)} />
      {saveButton(true)}
    </div>
  );
}
