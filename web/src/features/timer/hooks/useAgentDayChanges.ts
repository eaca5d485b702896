import { useEffect } from 'react';
import { listen } from '@/lib/bridge';
import { useTimerStore } from '../stores/timerStore';

/**
 * Follows the agent's "daily-state-changed": it ended the day when the allowance ran out
 * ("expired"), or carried a running timer into a new day ("new-day"); the store takes its figures
 * again either way.
 */
export function useAgentDayChanges(): void {
  useEffect(
    () =>
      listen('daily-state-changed', (change) => {
        useTimerStore
          .getState()
          .applyAgentDayChange(String(change))
          .catch((error: unknown) => console.error('Failed to follow the agent day change:', error));
      }),
    [],
  );
}
