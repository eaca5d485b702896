import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { formatDuration } from './duration';

/** `formatDuration` in the interface language, each unit in its singular or plural form. */
export function useDurationText(): (minutes: number, signed?: boolean) => string {
  const { t } = useTranslation();
  return useCallback(
    (minutes: number, signed = false) =>
      formatDuration(
        minutes,
        {
          hours: (count) => t('common.duration.hours', { count }),
          minutes: (count) => t('common.duration.minutes', { count }),
          seconds: (count) => t('common.duration.seconds', { count }),
        },
        signed,
      ),
    [t],
  );
}
