/**
 * Follows the child's time request: reads the agent's state at once and whenever the agent says
 * the requests changed ("cloud-changed" naming "requests", sent after every pull of the parent's
 * answers), and notices the open request closing. An approval calls `onApproved` once with the
 * approved minutes.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import { listen } from '@/lib/bridge';
import type { TimeRequestState } from '@/lib/agentRecords';
import { requestsApi } from '../api/requestsApi';

export const EMPTY_STATE: TimeRequestState = { openRequest: null, lastClosed: null, cooldownUntil: null };

export function useTimeRequestState(onApproved?: (minutes: number) => void) {
  const [state, setState] = useState<TimeRequestState>(EMPTY_STATE);
  const [loaded, setLoaded] = useState(false);
  const lastOpenId = useRef<number | null>(null);
  const approved = useRef(onApproved);
  useEffect(() => {
    approved.current = onApproved;
  }, [onApproved]);
  const mounted = useRef(true);

  const refresh = useCallback(async () => {
    let next: TimeRequestState;
    try {
      next = { ...EMPTY_STATE, ...(await requestsApi.getState()) };
    } catch (error) {
      console.warn('Failed to read the time request state:', error);
      if (!mounted.current) return;
      lastOpenId.current = null;
      setState(EMPTY_STATE);
      setLoaded(true);
      return;
    }
    if (!mounted.current) return;
    const seen = lastOpenId.current;
    const closed = next.lastClosed;
    if (seen !== null && next.openRequest?.id !== seen && closed?.id === seen && (closed.status === 'approved' || closed.status === 'applied')) {
      approved.current?.(closed.requestedMinutes);
    }
    lastOpenId.current = next.openRequest?.id ?? null;
    setState(next);
    setLoaded(true);
  }, []);

  useEffect(() => {
    mounted.current = true;
    void refresh();
    const unlisten = listen('cloud-changed', (payload) => {
      if (Array.isArray(payload?.domains) && payload.domains.includes('requests')) void refresh();
    });
    return () => {
      mounted.current = false;
      unlisten();
    };
  }, [refresh]);

  return { state, loaded, refresh };
}

/** Milliseconds of cool-down left at `now` (0 when none or while a request is open). */
export function cooldownLeftMs(state: TimeRequestState, now: number): number {
  if (state.openRequest || !state.cooldownUntil) return 0;
  const until = Date.parse(state.cooldownUntil);
  return Number.isFinite(until) ? Math.max(0, until - now) : 0;
}

/** "m:ss" with the seconds taken upwards. */
export function formatCooldown(ms: number): string {
  const seconds = Math.ceil(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
