/**
 * "/time-expired": the day's allowance is used up. Reports the expiry to the agent once, runs the
 * settings' action after its countdown (log out or shut down), lets the child ask for time or write
 * to the parent, and lets the parent in with the PIN. Extra time sends the child back home.
 */
import { useEffect, useState } from 'react';
import { Button } from 'antd';
import { ClockCircleOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router';
import { paths } from '@/config/paths';
import { useTranslation } from 'react-i18next';
import { TickText } from '@/components/TickText';
import { toast } from '@/lib/toast';
import { listen } from '@/lib/bridge';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { timerApi } from '@/features/timer/api/timerApi';
import { useSecondsUntil } from '@/features/timer/hooks/useSecondsUntil';
import { allowedMinutes, todayLimit, usedTotalMinutes } from '@/features/timer/budget';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { windowApi } from '@/features/window/api/windowApi';
import { useParentPinPrompt } from '@/features/pin/hooks/useParentPinPrompt';
import { ExpiryPinDialog } from '@/features/pin/components/ExpiryPinDialog';
import { useFullScreenDuty } from './useFullScreenDuty';
import { useNoWayOut } from './expired/useNoWayOut';
import { useReportExpiry } from './expired/useReportExpiry';
import { ExpiryActions } from './expired/ExpiryActions';
import './fullscreen.css';

const LAYER = 10000;
const DEFAULT_COUNTDOWN_MINUTES = 5;
/** A failed automatic action is tried again after this long, never in a tight loop. */
export const ACTION_RETRY_MS = 30_000;

const clockText = (seconds: number) => `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
const deadlineAfter = (seconds: number | null) => (seconds === null ? null : Date.now() + seconds * 1000);

export function TimeExpiredPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const dailyState = useTimerStore((s) => s.dailyState);
  const isExpired = useTimerStore((s) => s.isExpired);
  const limitRead = useTimerStore((s) => s.todayLimitMinutes);
  const settings = useSettingsStore((s) => s.settings);
  const [pinOpen, setPinOpen] = useState(false);
  const [executing, setExecuting] = useState(false);
  // The system refused to log out or to power off: the agent covers the screen instead, and the day
  // ends there; nothing is tried again.
  const [refused, setRefused] = useState<string | null>(null);

  useEffect(
    () =>
      listen<{ action?: string }>('expired-action-failed', (payload) => {
        setRefused(payload?.action === 'shutdown' ? 'shutdown' : 'logout');
        setExecuting(false);
      }),
    [],
  );
  useFullScreenDuty(pinOpen);
  useReportExpiry(dailyState, isExpired);

  const action = settings.timeExpiredAction;
  const countdownMinutes = settings.timeExpiredCountdownMinutes || DEFAULT_COUNTDOWN_MINUTES;
  const initialCountdown = action === 'screen' ? null : countdownMinutes * 60;
  // The countdown is armed again whenever the action or its minutes change.
  const armKey = `${action}:${countdownMinutes}`;
  const [armedFor, setArmedFor] = useState(armKey);
  const [deadline, setDeadline] = useState(() => deadlineAfter(initialCountdown));
  const countdown = useSecondsUntil(deadline);
  const [attempts, setAttempts] = useState(0);
  if (armedFor !== armKey) {
    setArmedFor(armKey);
    setDeadline(deadlineAfter(initialCountdown));
    setAttempts(0);
  }

  useNoWayOut();

  useEffect(() => {
    if (!dailyState || isExpired) return;
    const allowed = allowedMinutes(dailyState, todayLimit(limitRead, settings.dailyLimitMinutes));
    if (usedTotalMinutes(dailyState) < allowed && (dailyState.remainingMinutes ?? 0) > 0) {
      void useTimerStore.getState().resumeIfExpiredWhileRunning();
      navigate(paths.child);
    }
  }, [dailyState, isExpired, limitRead, settings.dailyLimitMinutes, navigate]);

  useEffect(() => {
    if (countdown !== 0 || executing || refused) return;
    const run = setTimeout(
      () => {
        setAttempts((n) => n + 1);
        setExecuting(true);
        timerApi.executeTimeExpiredAction(action).catch((error: unknown) => {
          console.error('Failed to execute action:', error);
          setExecuting(false);
        });
      },
      attempts === 0 ? 0 : ACTION_RETRY_MS,
    );
    return () => clearTimeout(run);
  }, [countdown, executing, refused, action, attempts]);

  const parentPin = useParentPinPrompt((pin) => useAuthStore.getState().verifyPin(pin), async () => {
    useAuthStore.getState().enterParentMode();
    try {
      await windowApi.setOverlayMode(false);
      await windowApi.showWindow();
    } catch (error) {
      console.error('Failed to restore window:', error);
    }
    setPinOpen(false);
    toast.success(t('common.success'));
    navigate(paths.parent.dashboard);
  });

  const openPin = () => {
    parentPin.reset();
    setPinOpen(true);
  };

  const showCountdown = countdown !== null && !executing && !refused;
  return (
    <div className="fullscreen fullscreen--expired" onContextMenu={(event) => event.preventDefault()} data-testid="time-expired">
      <div className="fullscreen-icon">
        <ClockCircleOutlined />
      </div>
      <h1>{t('timeExpired.title')}</h1>
      <p className="fullscreen-line">{t('timeExpired.message')}</p>
      {showCountdown && (
        <div>
          <p className="fullscreen-line">{t(action === 'shutdown' ? 'timeExpired.countdownShutdown' : 'timeExpired.countdownLogout')}</p>
          <div className="expiry-countdown" style={{ color: countdown <= 30 ? '#E54B4B' : '#fff' }} data-testid="expiry-countdown">
            <TickText text={clockText(countdown)} />
          </div>
        </div>
      )}
      {executing && <p className="fullscreen-line">{t(action === 'shutdown' ? 'timeExpired.shuttingDown' : 'timeExpired.loggingOut')}</p>}
      {refused && (
        <p className="fullscreen-line" role="status">
          {t(refused === 'shutdown' ? 'timeExpired.shutdownFailed' : 'timeExpired.logoutFailed')}
        </p>
      )}
      {!executing && <ExpiryActions layer={LAYER} showActionButtons={settings.showExpiredActionButtons} />}
      <Button size="large" className="fullscreen-unlock" onClick={openPin}>
        {t('timeExpired.parentUnlock')}
      </Button>

      <ExpiryPinDialog
        open={pinOpen}
        layer={LAYER}
        prompt={parentPin}
        onCancel={() => {
          parentPin.reset();
          setPinOpen(false);
        }}
      />
    </div>
  );
}
