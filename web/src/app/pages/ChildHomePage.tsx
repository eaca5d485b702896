/**
 * "/child": the countdown with its progress bar, the start and pause button, the ways to ask for
 * time and to write to the parent, and the ledger of today's allowance. Warns as time runs out,
 * starts the timer by itself when the settings say so, and hides or shows the window around starts
 * and pauses in hidden mode.
 */
import { useEffect, useRef, useState } from 'react';
import { Alert, Button, Modal, Typography } from 'antd';
import { PauseCircleOutlined, PlayCircleOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { useTranslation } from 'react-i18next';
import { currentLanguage, t as translate } from '@/i18n';
import { toast } from '@/lib/toast';
import { isManualStop, setManualStop } from '@/lib/browserStorage';
import { listen } from '@/lib/bridge';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useAgentDayChanges } from '@/features/timer/hooks/useAgentDayChanges';
import { allowedMinutes, todayLimit, usedTotalMinutes } from '@/features/timer/budget';
import { CountdownDisplay } from '@/features/timer/components/CountdownDisplay';
import { formatDuration } from '@/features/timer/duration';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { authApi } from '@/features/auth/api/authApi';
import { PinInput } from '@/features/pin/components/PinInput';
import { TimeRequestWidget } from '@/features/requests/components/TimeRequestWidget';
import { MessagesButton } from '@/features/messages/components/MessagesButton';
import { notifyOverlay } from '@/features/messages/api/overlayNotice';
import { activityApi } from '@/features/activity/api/activityApi';
import { windowApi } from '@/features/window/api/windowApi';
import { HCard } from '../components/HCard';
import { PIN_LENGTH } from './PinSetupPage';
import { useParentPinPrompt } from './useParentPinPrompt';
import './pages.css';

const GREEN = '#2BB673';
const RED = '#f5222d';
const n = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** The minute counts at which the child is warned, given the warning setting. */
export function warningMinute(remainingMinutes: number, warningMinutes: number): number | null {
  if (!(remainingMinutes > 0 && remainingMinutes <= warningMinutes)) return null;
  return Math.ceil(remainingMinutes);
}

function useDurationText() {
  const { t } = useTranslation();
  const units = { hours: t('common.hours'), minutes: t('common.minutes'), seconds: t('common.seconds') };
  return (minutes: number, signed = false) => formatDuration(minutes, units, signed);
}

function LedgerRow({ label, value, colour, strong }: { label: string; value: string; colour?: string; strong?: boolean }) {
  return (
    <div className="ledger-row">
      <span className={strong ? 'ledger-label ledger-label--strong' : 'ledger-label'}>{label}</span>
      <span className="ledger-value" style={{ color: colour }}>
        {value}
      </span>
    </div>
  );
}

export function ChildHomePage() {
  const { t, i18n } = useTranslation();
  const duration = useDurationText();
  const dailyState = useTimerStore((s) => s.dailyState);
  const isRunning = useTimerStore((s) => s.isRunning);
  const isExpired = useTimerStore((s) => s.isExpired);
  const osLocked = useTimerStore((s) => s.osLocked);
  const idlePaused = useTimerStore((s) => s.idlePaused);
  const sessionStartTime = useTimerStore((s) => s.sessionStartTime);
  const limitRead = useTimerStore((s) => s.todayLimitMinutes);
  const settings = useSettingsStore((s) => s.settings);
  const isPinSet = useAuthStore((s) => s.isPinSet);
  const [siteTracking, setSiteTracking] = useState(false);
  const [pauseOpen, setPauseOpen] = useState(false);
  const lastWarned = useRef<number | null>(null);
  useAgentDayChanges();

  const limit = todayLimit(limitRead, settings.dailyLimitMinutes);
  const allowed = allowedMinutes(dailyState, limit);
  const used = usedTotalMinutes(dailyState);
  const shownRemaining = Math.max(0, allowed - used);
  const overtime = Math.max(0, used - allowed);
  const remaining = n(dailyState?.remainingMinutes);
  const hiddenHandling = settings.hiddenMode && settings.onboardingCompleted && isPinSet;

  useEffect(() => {
    const read = () =>
      activityApi
        .isSiteTrackingOn()
        .then((on) => setSiteTracking(on === true))
        .catch(() => setSiteTracking(false));
    read();
    return listen('cloud-changed', read);
  }, []);

  useEffect(() => {
    if (!isRunning) void useTimerStore.getState().loadDailyState();
  }, [isRunning]);

  useEffect(() => {
    if (!settings.autoStartTimer || !dailyState || isRunning || isExpired || osLocked) return;
    if (remaining <= 0 || isManualStop()) return;
    useTimerStore
      .getState()
      .startTimer()
      .catch((error: unknown) => console.error('Automatic start failed:', error));
    // Only these inputs decide an automatic start; the store's running flag guards a second one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [settings.autoStartTimer, remaining, isExpired, osLocked, dailyState !== null]);

  useEffect(() => {
    const onUnload = () => {
      if (useTimerStore.getState().isRunning) void useTimerStore.getState().syncToBackend();
    };
    window.addEventListener('beforeunload', onUnload);
    return () => window.removeEventListener('beforeunload', onUnload);
  }, []);

  useEffect(() => {
    if (!dailyState || !isRunning) return;
    if (remaining > settings.warningMinutes) {
      lastWarned.current = null;
      return;
    }
    const minute = warningMinute(remaining, settings.warningMinutes);
    if (minute === null || minute === lastWarned.current) return;
    lastWarned.current = minute;
    if (minute === settings.warningMinutes || minute === 5 || minute === 1) {
      const message = translate('notifications.timeWarning.message', { minutes: minute });
      toast.warning(message);
      void notifyOverlay(translate('notifications.timeWarning.title'), message, currentLanguage());
    }
  }, [remaining, settings.warningMinutes, isRunning, dailyState]);

  const afterPause = () => {
    if (hiddenHandling) windowApi.showWindow().catch((error: unknown) => console.error('Failed to show window:', error));
  };

  const toggle = async () => {
    const timer = useTimerStore.getState();
    if (!timer.isRunning) {
      const manual = isManualStop();
      setManualStop(false);
      try {
        if (manual && !settings.pauseRequiresPin) await timer.resumeTimer();
        else await timer.startTimer();
      } catch {
        return;
      }
      if (hiddenHandling) windowApi.hideWindow().catch((error: unknown) => console.error('Failed to hide window:', error));
      return;
    }
    if (settings.pauseRequiresPin) {
      pausePin.reset();
      setPauseOpen(true);
      return;
    }
    setManualStop(true);
    try {
      await timer.pauseTimer();
      afterPause();
    } catch {
      toast.error(t('errors.generic'));
    }
  };

  const pausePin = useParentPinPrompt(async () => {
    authApi.endParentSession().catch(() => undefined);
    setPauseOpen(false);
    setManualStop(true);
    try {
      await useTimerStore.getState().stopTimer();
      afterPause();
    } catch {
      toast.error(t('errors.generic'));
    }
  });

  const signedColour = (value: number) => (value > 0 ? GREEN : RED);
  const clock = (iso: string) => dayjs(iso).format('HH:mm');

  return (
    <div className="child-home">
      <Typography.Title level={2} style={{ marginBottom: 0 }}>
        {settings.childName ? t('child.dashboard.greeting', { name: settings.childName }) : t('child.dashboard.greetingDefault')}
      </Typography.Title>
      <Typography.Paragraph type="secondary">{dayjs().locale(i18n.language).format('dddd, D MMMM YYYY')}</Typography.Paragraph>

      <HCard look="gradient" className="child-main-card">
        <Typography.Text type="secondary">{t('child.dashboard.timeRemaining')}</Typography.Text>
        {dailyState ? (
          <CountdownDisplay remainingMinutes={shownRemaining} totalMinutes={allowed} size="large" showProgress />
        ) : (
          <Typography.Title level={3}>{t('child.dashboard.noTimeSet')}</Typography.Title>
        )}
        {isRunning && idlePaused && (
          <div className="idle-banner" role="status">
            <span className="idle-dot" />
            <span className="idle-dot" />
            <strong>{t('child.dashboard.idlePaused')}</strong> {t('child.dashboard.idlePausedDesc')}
          </div>
        )}
        {siteTracking && <Typography.Paragraph type="secondary">{t('child.dashboard.sitesShared')}</Typography.Paragraph>}
        {overtime > 0 && (
          <Typography.Paragraph type="danger" data-testid="overtime">
            {'⚠️ '}
            {t('child.dashboard.overtime')}
            {': '}
            {duration(overtime)}
          </Typography.Paragraph>
        )}
        <div className="session-times">
          <div>
            <Typography.Text type="secondary">{t('child.dashboard.sessionStart')}</Typography.Text>
            <div className="session-time">{dailyState?.isActive && sessionStartTime ? clock(sessionStartTime) : '--:--'}</div>
          </div>
          <div>
            <Typography.Text type="secondary">{t('child.dashboard.sessionEnd')}</Typography.Text>
            <div className="session-time">{dailyState ? dayjs().add(remaining, 'minute').format('HH:mm') : '--:--'}</div>
          </div>
        </div>
      </HCard>

      <div className="child-actions">
        <Button
          type={isRunning ? 'default' : 'primary'}
          size="large"
          icon={isRunning ? <PauseCircleOutlined /> : <PlayCircleOutlined />}
          disabled={!dailyState || remaining <= 0}
          onClick={() => void toggle()}
          data-testid="timer-toggle"
        >
          {t(isRunning ? 'child.dashboard.pause' : 'child.dashboard.start')}
        </Button>
        <TimeRequestWidget layout="button" onApproved={(minutes) => toast.success(t('child.request.approved', { count: minutes }))} />
        <MessagesButton variant="dashboard" />
      </div>

      <HCard title={t('child.dashboard.timeLedger')} className="child-ledger">
        <LedgerRow label={t('child.dashboard.todayLimit')} value={duration(limit)} />
        {n(dailyState?.manualMinutes) !== 0 && (
          <LedgerRow label={t('parent.dashboard.manualAdjustment')} value={duration(n(dailyState?.manualMinutes), true)} colour={signedColour(n(dailyState?.manualMinutes))} />
        )}
        {n(dailyState?.extraMinutes) !== 0 && (
          <LedgerRow label={t('parent.dashboard.extraTime')} value={duration(n(dailyState?.extraMinutes), true)} colour={GREEN} />
        )}
        {n(dailyState?.othersBonus) !== 0 && (
          <LedgerRow label={t('child.dashboard.othersBonus')} value={duration(n(dailyState?.othersBonus), true)} colour={signedColour(n(dailyState?.othersBonus))} />
        )}
        {n(dailyState?.dayAdjust) !== 0 && (
          <LedgerRow
            label={t(n(dailyState?.dayAdjust) > 0 ? 'child.dashboard.borrowedIn' : 'child.dashboard.borrowedOut')}
            value={duration(n(dailyState?.dayAdjust), true)}
            colour={signedColour(n(dailyState?.dayAdjust))}
          />
        )}
        <LedgerRow label={t('child.dashboard.allowedTotal')} value={duration(allowed)} strong />
        <LedgerRow label={t('child.dashboard.timeUsed')} value={duration(used)} colour={overtime > 0 ? RED : '#D9531A'} />
      </HCard>

      <Modal open={pauseOpen} centered title={t('pin.entry.title')} footer={null} onCancel={() => setPauseOpen(false)} destroyOnHidden>
        <div className="page-center">
          <Typography.Paragraph>{t('child.dashboard.pauseRequiresPin')}</Typography.Paragraph>
          <PinInput value={pausePin.pin} error={pausePin.wrongPin} label={t('pin.entry.title')} onChange={pausePin.change} />
          {pausePin.wrongPin && <Alert type="error" message={t('pin.entry.incorrect')} style={{ marginTop: 12 }} />}
          <Button type="primary" block size="large" style={{ marginTop: 16 }} disabled={pausePin.pin.length !== PIN_LENGTH} onClick={() => void pausePin.submit(pausePin.pin)}>
            {t('common.confirm')}
          </Button>
        </div>
      </Modal>
    </div>
  );
}
