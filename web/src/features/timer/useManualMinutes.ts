/**
 * The dashboard's manual-time value: it follows today's remaining minutes whenever they move by
 * more than one, and `apply` sets the remaining time to it, then reloads the day.
 */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { useTimerStore } from './stores/timerStore';

export function useManualMinutes() {
  const { t } = useTranslation();
  const dailyState = useTimerStore((s) => s.dailyState);
  const [minutes, setMinutes] = useState(0);
  const remainingToday = Math.round(dailyState?.remainingMinutes ?? 0);
  const [seenRemaining, setSeenRemaining] = useState<number | null>(null);
  if (remainingToday !== seenRemaining) {
    setSeenRemaining(remainingToday);
    if (Math.abs(remainingToday - minutes) > 1) setMinutes(remainingToday);
  }

  const apply = async () => {
    try {
      await useTimerStore.getState().setManualTime(minutes);
      toast.success(t('common.success'));
      await useTimerStore.getState().loadDailyState();
    } catch (error) {
      console.error('Failed to set manual time:', error);
      toast.error(t('errors.generic'));
    }
  };

  return { minutes, setMinutes, apply };
}
