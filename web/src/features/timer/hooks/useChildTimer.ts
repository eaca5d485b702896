/**
 * The child home's timer: the reload of the day while the timer stands, the automatic start (never
 * after a manual stop), the count pushed when the page unloads, the warnings as time runs out, and
 * the start/pause button with its manual-stop mark. What lies outside the timer comes in from the
 * page: the settings, the notice that repeats a warning over other windows, the parent PIN a pause
 * may need, and what follows a start or a pause (the window's hiding and showing in hidden mode).
 */
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { t as translate } from '@/i18n';
import { toast } from '@/lib/toast';
import { isManualStop, setManualStop } from '@/lib/browserStorage';
import { useTimerStore } from '../stores/timerStore';
import { warningMessageKey, warningMinute } from '../childWarnings';

const n = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** The settings the timer's duties follow. */
export interface ChildTimerSettings {
  autoStartTimer: boolean;
  warningMinutes: number;
  timeExpiredAction: string;
}

/**
 * What follows the figures as they move: the automatic start and the warnings as time runs out,
 * each warning a toast and `notify` (title and text). Apart from the page, so that the countdown's
 * tick renders nothing else again.
 */
export function useChildTimerDuties(settings: ChildTimerSettings, notify: (title: string, body: string) => void) {
  const dailyState = useTimerStore((s) => s.dailyState);
  const isRunning = useTimerStore((s) => s.isRunning);
  const isExpired = useTimerStore((s) => s.isExpired);
  const osLocked = useTimerStore((s) => s.osLocked);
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
      notify(translate('notifications.timeWarning.title'), message);
    }
  }, [remaining, settings.warningMinutes, settings.timeExpiredAction, isRunning, dailyState, notify]);
}

export interface ChildTimerOptions {
  pauseRequiresPin: boolean;
  /** The button started or resumed the timer. */
  onStarted(): void;
  /** The timer was paused by the button, or stopped after the parent PIN. */
  onPaused(): void;
  /** The settings ask for the parent PIN before a pause; a right one calls `stopAfterPin`. */
  askPinToPause(): void;
}

export function useChildTimer({ pauseRequiresPin, onStarted, onPaused, askPinToPause }: ChildTimerOptions) {
  const { t } = useTranslation();

  useEffect(() => {
    const onUnload = () => {
      if (useTimerStore.getState().isRunning) void useTimerStore.getState().syncToBackend();
    };
    window.addEventListener('beforeunload', onUnload);
    return () => window.removeEventListener('beforeunload', onUnload);
  }, []);

  const toggle = async () => {
    const timer = useTimerStore.getState();
    if (!timer.isRunning) {
      const manual = isManualStop();
      setManualStop(false);
      try {
        if (manual && !pauseRequiresPin) await timer.resumeTimer();
        else await timer.startTimer();
      } catch {
        return;
      }
      onStarted();
      return;
    }
    if (pauseRequiresPin) {
      askPinToPause();
      return;
    }
    setManualStop(true);
    try {
      await timer.pauseTimer();
      onPaused();
    } catch {
      toast.error(t('errors.generic'));
    }
  };

  /** The pause the parent PIN allowed. */
  const stopAfterPin = async () => {
    setManualStop(true);
    try {
      await useTimerStore.getState().stopTimer();
      onPaused();
    } catch {
      toast.error(t('errors.generic'));
    }
  };

  return { toggle, stopAfterPin };
}
