/**
 * The end of the day's action on the expiry screen ("logout" or "shutdown"; "screen" has none):
 * the countdown to it, its execution, and the system's refusal. The countdown is armed again
 * whenever the action or its minutes change; a failed call is tried again after a while, never in a
 * tight loop; a refusal ("expired-action-failed", the agent covers the screen instead) ends the day
 * there, and nothing is tried again.
 */
import { useEffect, useState } from 'react';
import { listen } from '@/lib/bridge';
import { timerApi } from '../api/timerApi';
import { useSecondsUntil } from './useSecondsUntil';

const DEFAULT_COUNTDOWN_MINUTES = 5;
/** A failed automatic action is tried again after this long. */
export const ACTION_RETRY_MS = 30_000;

const deadlineAfter = (seconds: number | null) => (seconds === null ? null : Date.now() + seconds * 1000);

export interface ExpiryAction {
  /** Seconds left before the action, null without a countdown. */
  countdown: number | null;
  executing: boolean;
  /** The action the system refused, or null. */
  refused: 'logout' | 'shutdown' | null;
}

export function useExpiryAction(action: string, countdownMinutesSetting: number): ExpiryAction {
  const [executing, setExecuting] = useState(false);
  const [refused, setRefused] = useState<'logout' | 'shutdown' | null>(null);

  useEffect(
    () =>
      listen('expired-action-failed', (payload) => {
        setRefused(payload?.action === 'shutdown' ? 'shutdown' : 'logout');
        setExecuting(false);
      }),
    [],
  );

  const countdownMinutes = countdownMinutesSetting || DEFAULT_COUNTDOWN_MINUTES;
  const initialCountdown = action === 'screen' ? null : countdownMinutes * 60;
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

  return { countdown, executing, refused };
}
