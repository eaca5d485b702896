/**
 * The two guards that force a full-screen page: the parent's screen lock wins over the used-up
 * day, and parent mode suppresses both. Neither acts without an active profile.
 */
import { useEffect, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { paths } from '@/config/paths';
import { listen } from '@/lib/bridge';
import { useScreenLockStore } from '@/features/screenLock/stores/screenLockStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { isDayExpired, todayLimit } from '@/features/timer/budget';
import { windowApi } from '@/features/window/api/windowApi';
import { useWindowVisibility } from '@/features/window/windowVisibility';

/**
 * The parent's screen lock reaches the device only through a configuration pull, after which the
 * agent sends "cloud-changed" naming "screen_lock": read at start, for each profile, and then.
 */
export function useScreenLockPolling(profileId: string | null): void {
  useEffect(() => {
    const refresh = () => void useScreenLockStore.getState().refresh();
    refresh();
    return listen('cloud-changed', (payload) => {
      if (Array.isArray(payload?.domains) && payload.domains.includes('screen_lock')) refresh();
    });
  }, [profileId]);
}

export function useForcedScreens(): void {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const locked = useScreenLockStore((s) => s.locked);
  const hasProfile = useAuthStore((s) => s.activeProfile !== null);
  const parentMode = useAuthStore((s) => s.isParentMode);
  const dailyLimit = useSettingsStore((s) => s.settings.dailyLimitMinutes);
  // Only the verdict: the figures change every second, and every page would be drawn again with them.
  const expired = useTimerStore((s) => isDayExpired(s.isExpired, s.dailyState, todayLimit(s.todayLimitMinutes, dailyLimit)));

  useEffect(() => {
    if (locked && hasProfile && !parentMode && pathname !== paths.locked) {
      navigate(paths.locked, { replace: true });
      windowApi.showWindow().catch(() => undefined);
    }
  }, [locked, hasProfile, parentMode, pathname, navigate]);

  useEffect(() => {
    if (expired && !locked && hasProfile && !parentMode && pathname !== paths.timeExpired) {
      console.info('[ExpiredGuard] navigating to /time-expired');
      navigate(paths.timeExpired, { replace: true });
      windowApi.showWindow().catch((error: unknown) => console.error('Failed to show window for time-expired overlay:', error));
    }
  }, [expired, locked, hasProfile, parentMode, pathname, navigate]);
}

/**
 * Exactly one one-second interval drives the timer store while it runs and its window can be seen.
 * Unseen, nothing ticks and nothing is drawn (the agent counts and ends the day on its own); seen
 * again, the figures are read afresh from the agent before the display moves on.
 */
export function useTimerDriver(): void {
  const running = useTimerStore((s) => s.isRunning);
  const { seen } = useWindowVisibility();
  const wasUnseen = useRef(false);
  useEffect(() => {
    if (!seen) {
      wasUnseen.current = true;
      return;
    }
    if (wasUnseen.current) {
      wasUnseen.current = false;
      if (running) void useTimerStore.getState().loadDailyState();
    }
    if (!running) return;
    const interval = setInterval(() => useTimerStore.getState().tick(), 1000);
    return () => clearInterval(interval);
  }, [running, seen]);
}
