import { useEffect, useRef } from 'react';
import { useTimerStore } from '../stores/timerStore';

/** Tells the agent once that the day ran out; a failed report is tried again on the next change. */
export function useReportExpiry(): void {
  const dailyState = useTimerStore((s) => s.dailyState);
  const isExpired = useTimerStore((s) => s.isExpired);
  const reported = useRef(false);
  useEffect(() => {
    if (!dailyState || !isExpired || reported.current) return;
    reported.current = true;
    useTimerStore
      .getState()
      .markExpired()
      .catch((error: unknown) => {
        console.error('Failed to mark time as expired:', error);
        reported.current = false;
      });
  }, [dailyState, isExpired]);
}
