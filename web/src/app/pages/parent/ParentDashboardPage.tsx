/**
 * "/parent": where the parent lands after the PIN. It stops the child's timer, shows today's
 * budget of the profile being edited, answers time requests, sets the remaining time by hand,
 * manages the profiles, and edits the device and profile settings, saved together.
 * Every figure is the agent's, through the budget formulas shared with the child's pages.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import { Alert, Badge, Button, Typography } from 'antd';
import { AppstoreOutlined, CheckCircleFilled, CloudOutlined, MinusCircleOutlined, WarningOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { applyLanguage } from '@/i18n';
import type { ChildRequest } from '@/lib/agentRecords';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { requestsApi } from '@/features/requests/api/requestsApi';
import { activityApi } from '@/features/activity/api/activityApi';
import { allowedMinutes, todayLimit, usedTotalMinutes } from '@/features/timer/budget';
import { useDurationText } from '@/features/timer/useDurationText';
import { UpdateDialog } from '@/features/updater/components/UpdateDialog';
import { loginProfile } from '../../flows/login';
import { HCard } from '@/components/HCard';
import { isDirty, pickForm, resetDashboardDraft, useDashboardDraft } from '@/features/settings/settingsForm';
import { ProfilesCard } from '@/features/auth/components/ProfilesCard';
import { RequestsCard } from '@/features/requests/components/RequestsCard';
import { TodayCard } from '@/features/timer/components/TodayCard';
import { ManualTimeCard } from '@/features/timer/components/ManualTimeCard';
import { TimeSettingsCard } from '@/features/settings/components/TimeSettingsCard';
import { ExpiryCard } from '@/features/settings/components/ExpiryCard';
import { BehaviourSettingsCard } from '@/features/settings/components/BehaviourSettingsCard';
import './parent.css';

export function ParentDashboardPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const duration = useDurationText();
  const profiles = useAuthStore((s) => s.profiles);
  const activeId = useAuthStore((s) => s.activeProfile?.id ?? null);
  const settings = useSettingsStore((s) => s.settings);
  const storedSchedule = useSettingsStore((s) => s.weeklySchedule);
  const dailyState = useTimerStore((s) => s.dailyState);
  const todayLimitMinutes = useTimerStore((s) => s.todayLimitMinutes);
  const registered = useCloudStore((s) => s.config?.isRegistered === true);
  const draft = useDashboardDraft();
  const { selectedProfileId, form, schedule } = draft;
  const selecting = useRef<string | null>(null);
  // While a profile is being selected its settings are on their way: the form waits for them.
  const [selectingId, setSelectingId] = useState<string | null>(null);
  const [pendingRequests, setPendingRequests] = useState<ChildRequest[]>([]);
  const [manualMinutes, setManualMinutes] = useState(0);
  const [isAdmin, setIsAdmin] = useState(false);

  const loadRequests = useCallback(async () => {
    try {
      const list = await requestsApi.pending();
      setPendingRequests(Array.isArray(list) ? list : []);
    } catch (error) {
      console.error('Failed to load pending requests:', error);
    }
  }, []);

  useEffect(() => {
    useTimerStore
      .getState()
      .stopTimer()
      .catch((error: unknown) => console.error('Failed to stop timer while entering parent panel:', error));
    let alive = true;
    requestsApi
      .pending()
      .then((list) => alive && setPendingRequests(Array.isArray(list) ? list : []))
      .catch((error: unknown) => console.error('Failed to load pending requests:', error));
    void useAuthStore.getState().loadProfiles();
    resetDashboardDraft();
    activityApi
      .isOsUserAdmin()
      .then((admin) => alive && setIsAdmin(admin === true))
      .catch(() => undefined);
    return () => {
      alive = false;
      // The form belongs to this visit: what comes back is the stored settings of the active profile.
      resetDashboardDraft();
    };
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
  const storedForm = pickForm(settings);
  const storedKey = JSON.stringify([storedForm, storedSchedule, selectedProfileId]);
  useEffect(() => {
    useDashboardDraft.getState().follow(pickForm(useSettingsStore.getState().settings), useSettingsStore.getState().weeklySchedule);
  }, [storedKey]);

  // The manual-time value follows today's remaining minutes whenever they move by more than one.
  const remainingToday = Math.round(dailyState?.remainingMinutes ?? 0);
  const [seenRemaining, setSeenRemaining] = useState<number | null>(null);
  if (remainingToday !== seenRemaining) {
    setSeenRemaining(remainingToday);
    if (Math.abs(remainingToday - manualMinutes) > 1) setManualMinutes(remainingToday);
  }

  const limit = todayLimit(todayLimitMinutes, settings.dailyLimitMinutes);
  const allowed = allowedMinutes(dailyState, limit);
  const used = usedTotalMinutes(dailyState);
  const budget = { limit, allowed, used, remaining: Math.max(0, allowed - used), overtime: Math.max(0, used - allowed) };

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
      toast.error(`${t('errors.generic')}: ${String(error)}`);
    }
  };

  const answer = async (request: ChildRequest, approved: boolean) => {
    try {
      await requestsApi.respond(request.id, approved);
      if (approved) toast.success(t('parent.requests.approved'));
      else toast.info(t('parent.requests.rejected'));
    } catch (error) {
      if (!String(error).includes('request_already_answered')) {
        toast.error(t('errors.generic'));
        return;
      }
      toast.info(t('parent.requests.alreadyAnswered'));
    }
    await loadRequests();
    await useTimerStore.getState().loadDailyState();
  };

  const applyManual = async () => {
    try {
      await useTimerStore.getState().setManualTime(manualMinutes);
      toast.success(t('common.success'));
      await useTimerStore.getState().loadDailyState();
    } catch (error) {
      console.error('Failed to set manual time:', error);
      toast.error(t('errors.generic'));
    }
  };

  const changeLanguage = async (lang: string) => {
    try {
      await useSettingsStore.getState().setLanguage(lang);
      applyLanguage(lang);
      toast.success(t('common.success'));
    } catch (error) {
      console.error('Failed to change language:', error);
      toast.error(t('errors.generic'));
    }
  };

  const dirty = isDirty(draft);
  const saveButton = (block: boolean) => {
    const button = (
      <Button type="primary" size={block ? 'large' : 'middle'} block={block} onClick={() => void save()} data-testid={block ? 'save-bottom' : 'save-top'}>
        {t('common.save')}
      </Button>
    );
    // The dot tells of unsaved edits next to the heading.
    return block ? button : <Badge dot={dirty} offset={[-4, 4]}>{button}</Badge>;
  };

  return (
    <div className="parent-page">
      <UpdateDialog />
      {isAdmin && (
        <Alert
          type="warning"
          showIcon
          icon={<WarningOutlined />}
          message={t('parent.adminAccount.title')}
          description={t(navigator.userAgent.includes('Mac') ? 'parent.adminAccount.descMac' : 'parent.adminAccount.descWindows')}
        />
      )}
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
      <RequestsCard requests={pendingRequests} onAnswer={(request, approved) => void answer(request, approved)} />
      <TodayCard budget={budget} day={dailyState} duration={duration} />
      <HCard>
        <div className="setting-row">
          <span className="setting-row-label">
            <AppstoreOutlined className="setting-row-icon" />
            <span>
              <Typography.Text strong>{t('parent.activity.title')}</Typography.Text>
              <div>
                <Typography.Text type="secondary">{t('parent.activity.pageDesc')}</Typography.Text>
              </div>
            </span>
          </span>
          <Button type="primary" onClick={() => navigate('/parent/activity')}>
            {t('common.open')}
          </Button>
        </div>
      </HCard>
      <ManualTimeCard minutes={manualMinutes} onChange={setManualMinutes} onApply={() => void applyManual()} />
      {form && selectingId === null && (selectedProfileId !== null || profiles.length === 0) && (
        <>
          <TimeSettingsCard form={form} schedule={schedule ?? []} onEdit={draft.edit} onSchedule={draft.editSchedule} />
          <ExpiryCard form={form} onEdit={draft.edit} />
          <BehaviourSettingsCard
            form={form}
            language={settings.language === 'en' ? 'en' : 'tr'}
            profiles={profiles}
            onEdit={draft.edit}
            onLanguage={(lang) => void changeLanguage(lang)}
          />
        </>
      )}
      <HCard title={t('cloud.title')}>
        <div className="setting-row">
          <span className="setting-row-label">
            <CloudOutlined className="setting-row-icon" />
            <span>
              <Typography.Text strong>{t('cloud.subtitle')}</Typography.Text>
              <div data-testid="cloud-summary">
                {registered ? (
                  <Typography.Text type="success">
                    <CheckCircleFilled /> {t('cloud.connected')}
                  </Typography.Text>
                ) : (
                  <Typography.Text type="secondary">
                    <MinusCircleOutlined /> {t('cloud.notConnected')}
                  </Typography.Text>
                )}
              </div>
            </span>
          </span>
          <Button data-testid="open-cloud" onClick={() => navigate('/parent/cloud')}>
            {registered ? t('common.edit') : t('cloud.pairing.pair')}
          </Button>
        </div>
      </HCard>
      {saveButton(true)}
    </div>
  );
}
