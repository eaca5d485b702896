/**
 * The child home's behaviour: the site-tracking note, the reload of the day while the timer
 * stands, the automatic start (never after a manual stop), the count pushed when the page unloads,
 * the warnings as time runs out, and the start/pause button with its PIN dialog and the window's
 * hiding and showing in hidden mode.
 */
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { currentLanguage, t as translate } from '@/i18n';
import { toast } from '@/lib/toast';
import { isManualStop, setManualStop } from '@/lib/browserStorage';
import { listen } from '@/lib/bridge';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { warningMessageKey, warningMinute } from '@/features/timer/childWarnings';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { authApi } from '@/features/auth/api/authApi';
import { notifyOverlay } from '@/features/messages/api/overlayNotice';
import { activityApi } from '@/features/activity/api/activityApi';
import { windowApi } from '@/features/window/api/windowApi';
import { useParentPinPrompt } from '@/features/pin/hooks/useParentPinPrompt';

const n = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/**
 * What follows the figures as they move: the automatic start and the warnings as time runs out.
 * Apart from the page, so that the countdown's tick renders nothing else again.
 */
export function useChildTimerDuties() {
  const dailyState = useTimerStore((s) => s.dailyState);
  const isRunning = useTimerStore((s) => s.isRunning);
  const isExpired = useTimerStore((s) => s.isExpired);
  const osLocked = useTimerStore((s) => s.osLocked);
  const settings = useSettingsStore((s) => s.settings);
  const remaining = n(dailyState?.remainingMinutes);
  const lastWarned = useRef<number | null>(null);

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
    if (!dailyState || !isRunning) return;
    if (remaining > settings.warningMinutes) {
      lastWarned.current = null;
      return;
    }
    const minute = warningMinute(remaining, settings.warningMinutes);
    if (minute === null || minute === lastWarned.current) return;
    lastWarned.current = minute;
    if (minute === settings.warningMinutes || minute === 5 || minute === 1) {
      const message = translate(warningMessageKey(settings.timeExpiredAction), { count: minute });
      toast.warning(message);
      void notifyOverlay(translate('notifications.timeWarning.title'), message, currentLanguage());
    }
  }, [remaining, settings.warningMinutes, settings.timeExpiredAction, isRunning, dailyState]);
}

export function useChildTimer() {
  const { t } = useTranslation();
  const settings = useSettingsStore((s) => s.settings);
  const isPinSet = useAuthStore((s) => s.isPinSet);
  const hiddenHandling = settings.hiddenMode && settings.onboardingCompleted && isPinSet;
  const [siteTracking, setSiteTracking] = useState(false);
  const [pauseOpen, setPauseOpen] = useState(false);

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
    const onUnload = () => {
      if (useTimerStore.getState().isRunning) void useTimerStore.getState().syncToBackend();
    };
    window.addEventListener('beforeunload', onUnload);
    return () => window.removeEventListener('beforeunload', onUnload);
  }, []);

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

  const pausePin = useParentPinPrompt((pin) => useAuthStore.getState().verifyPin(pin), async () => {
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

  return { siteTracking, pauseOpen, setPauseOpen, toggle, pausePin };
}
