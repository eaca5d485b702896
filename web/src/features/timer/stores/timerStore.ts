/**
 * The interface's copy of today's budget and of whether the timer runs. The agent counts the real
 * time and ends the day itself; this copy shows the agent's figures moved on by the time passed
 * since they were read (`anchor`), recomputed from the clock at each tick rather than counted per
 * tick, so a page that is hidden or slowed neither drifts nor ends the day late. It pushes its
 * numbers at a few moments and reloads the agent's numbers whenever something may have changed.
 * Reads never fail; commands that change the timer store the error text and pass the failure on.
 */
import { create } from 'zustand';
import dayjs from 'dayjs';
import { timerApi } from '../api/timerApi';
import type { DailyState, UsageLog } from '@/lib/agentRecords';
import { isManualStop } from '@/lib/browserStorage';
import { registerStoreReset } from '@/lib/storeRegistry';

/** A push happens on the first tick after the count stood still this long. */
export const PUSH_GAP_MS = 5000;
const MS_PER_MINUTE = 60_000;
/** Missing numbers of a daily state count as 0. */
const num = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** The agent's figures and when (page clock, ms) they held; the display moves on from them. */
export interface TimerAnchor {
  at: number;
  remainingMinutes: number;
  usedMinutes: number;
}

const anchorOf = (state: DailyState | null, at = Date.now()): TimerAnchor | null =>
  state ? { at, remainingMinutes: num(state.remainingMinutes), usedMinutes: num(state.usedMinutes) } : null;

interface TimerState {
  dailyState: DailyState | null;
  anchor: TimerAnchor | null;
  todayLimitMinutes: number | null;
  sessionStartTime: string | null;
  isRunning: boolean;
  isExpired: boolean;
  resumeAfterExpiry: string | null;
  osLocked: boolean;
  idlePaused: boolean;
  isLoading: boolean;
  error: string | null;
  lastSyncTime: number;
  loadDailyState(): Promise<void>;
  startTimer(): Promise<void>;
  resumeTimer(): Promise<void>;
  stopTimer(): Promise<void>;
  pauseTimer(): Promise<void>;
  setManualTime(minutes: number): Promise<void>;
  tick(): void;
  setOsLocked(locked: boolean): void;
  setIdlePaused(paused: boolean): void;
  /** The agent ended the day ("expired") or carried the timer into a new day ("new-day"). */
  applyAgentDayChange(change: string): Promise<void>;
  syncToBackend(): Promise<void>;
  markExpired(): Promise<void>;
  resumeIfExpiredWhileRunning(): Promise<void>;
  applyRemoteTimerState(command: string): Promise<void>;
  getUsageStats(startDate: string, endDate: string): Promise<UsageLog[]>;
}

const initialData = () => ({
  dailyState: null as DailyState | null,
  anchor: null as TimerAnchor | null,
  todayLimitMinutes: null as number | null,
  sessionStartTime: null as string | null,
  isRunning: false,
  isExpired: false,
  resumeAfterExpiry: null as string | null,
  osLocked: false,
  idlePaused: false,
  isLoading: false,
  error: null as string | null,
  lastSyncTime: 0,
});

async function readTodayLimit(): Promise<number | null> {
  try {
    const limit = await timerApi.getTodayLimitMinutes();
    return typeof limit === 'number' ? limit : null;
  } catch (error) {
    console.warn("Failed to load today's limit:", error);
    return null;
  }
}

async function readSessionStart(state: DailyState): Promise<string | null> {
  if (!state.isActive) return null;
  try {
    return (await timerApi.getCurrentSessionStart()) ?? null;
  } catch (error) {
    console.warn('Failed to load the session start:', error);
    return null;
  }
}

function fallbackDay(): DailyState {
  return {
    date: dayjs().format('YYYY-MM-DD'),
    remainingMinutes: 120,
    extraMinutes: 0,
    manualMinutes: 0,
    usedMinutes: 0,
    isActive: false,
    profileId: null,
    offTimerMinutes: 0,
    manualLimit: null,
    othersUsed: 0,
    othersBonus: 0,
    dayAdjust: 0,
  };
}

export const useTimerStore = create<TimerState>()((set, get) => {
  /** Starts the timer through one of the two agent commands. */
  const start = async (command: () => Promise<null>) => {
    set({ isLoading: true, error: null });
    try {
      await command();
    } catch (error) {
      set({ isLoading: false, error: String(error) });
      throw error;
    }
    set((s) => ({
      isRunning: true,
      sessionStartTime: new Date().toISOString(),
      dailyState: s.dailyState ? { ...s.dailyState, isActive: true } : null,
      anchor: anchorOf(s.dailyState),
      isLoading: false,
    }));
  };

  /** Pushes the copy's count, then stops through one of the two agent commands. */
  const stop = async (command: () => Promise<null>) => {
    set({ isLoading: true, error: null });
    try {
      const day = get().dailyState;
      if (day) await timerApi.updateRemainingTime(num(day.remainingMinutes), num(day.usedMinutes));
      await command();
    } catch (error) {
      set({ isLoading: false, error: String(error) });
      throw error;
    }
    set((s) => ({
      isRunning: false,
      sessionStartTime: null,
      dailyState: s.dailyState ? { ...s.dailyState, isActive: false } : null,
      isLoading: false,
    }));
  };

  return {
    ...initialData(),

    async loadDailyState() {
      set({ isLoading: true, error: null });
      const [day, limit] = await Promise.all([
        timerApi.getDailyState().then(
          (value) => ({ ok: true as const, value }),
          (error: unknown) => ({ ok: false as const, error }),
        ),
        readTodayLimit(),
      ]);
      if (!day.ok) {
        console.error('Failed to load daily state:', day.error);
        const fallback = fallbackDay();
        set({ dailyState: fallback, anchor: anchorOf(fallback), isLoading: false });
        return;
      }
      const state = day.value;
      set((s) => ({
        dailyState: state,
        anchor: anchorOf(state),
        todayLimitMinutes: limit ?? s.todayLimitMinutes,
        isExpired: num(state.remainingMinutes) <= 0,
        isLoading: false,
      }));
      set({ sessionStartTime: await readSessionStart(state) });
    },

    startTimer: () => start(timerApi.startTimer),
    resumeTimer: () => start(timerApi.resumeTimer),
    stopTimer: () => stop(timerApi.stopTimer),
    pauseTimer: () => stop(timerApi.pauseTimer),

    async setManualTime(minutes) {
      try {
        await timerApi.setManualTime(minutes);
      } catch (error) {
        set({ error: String(error) });
        throw error;
      }
      set((s) => {
        const dailyState = s.dailyState ? { ...s.dailyState, remainingMinutes: minutes } : s.dailyState;
        return { dailyState, anchor: anchorOf(dailyState), isExpired: minutes <= 0 };
      });
    },

    tick() {
      const s = get();
      if (!s.dailyState || !s.isRunning) return;
      const now = Date.now();
      if (s.osLocked || s.idlePaused) {
        // Nothing counts meanwhile: the figures stand, and move on from here once counting resumes.
        set({ anchor: anchorOf(s.dailyState, now) });
        return;
      }
      const anchor = s.anchor ?? (anchorOf(s.dailyState, now) as TimerAnchor);
      const elapsed = Math.max(0, now - anchor.at) / MS_PER_MINUTE;
      const remaining = Math.max(0, anchor.remainingMinutes - elapsed);
      const used = anchor.usedMinutes + elapsed;
      const previous = s.lastSyncTime;
      set({
        dailyState: { ...s.dailyState, remainingMinutes: remaining, usedMinutes: used },
        anchor,
        isExpired: remaining <= 0,
        lastSyncTime: now,
      });
      if (now - previous > PUSH_GAP_MS) void get().syncToBackend();
    },

    setOsLocked(locked) {
      set({ osLocked: locked });
    },

    setIdlePaused(paused) {
      set({ idlePaused: paused });
    },

    async applyAgentDayChange(change) {
      if (change === 'expired') set({ isExpired: true });
      await get().loadDailyState();
    },

    async syncToBackend() {
      const { dailyState, isRunning } = get();
      if (!dailyState || !isRunning) return;
      try {
        const counting = await timerApi.updateRemainingTime(num(dailyState.remainingMinutes), num(dailyState.usedMinutes));
        if (counting === false && get().isRunning) {
          console.warn('[Timer] Backend timer is stopped; stopping the UI countdown');
          set({ isRunning: false, sessionStartTime: null });
          await get().loadDailyState();
        }
      } catch (error) {
        console.error('Failed to sync time:', error);
      }
    },

    async markExpired() {
      const { isRunning, dailyState } = get();
      const ran = isRunning && dailyState !== null;
      const date = dailyState?.date ?? null;
      await timerApi.markTimeExpired();
      set((s) => ({
        isRunning: false,
        sessionStartTime: null,
        resumeAfterExpiry: ran ? date : s.resumeAfterExpiry,
      }));
    },

    async resumeIfExpiredWhileRunning() {
      const { resumeAfterExpiry, dailyState, isRunning } = get();
      if (!resumeAfterExpiry) return;
      set({ resumeAfterExpiry: null });
      if (dailyState?.date === resumeAfterExpiry && !isManualStop() && !isRunning) {
        try {
          await get().startTimer();
        } catch (error) {
          console.error('Failed to resume the timer after extra time:', error);
        }
      }
    },

    async applyRemoteTimerState(command) {
      set({ isLoading: true });
      try {
        const [state, limit] = await Promise.all([timerApi.getDailyState(), readTodayLimit()]);
        const sessionStart = await readSessionStart(state);
        set((s) => ({
          dailyState: state,
          anchor: anchorOf(state),
          todayLimitMinutes: limit ?? s.todayLimitMinutes,
          isRunning: command === 'start_timer' ? true : state.isActive,
          sessionStartTime: sessionStart,
          isExpired: num(state.remainingMinutes) <= 0,
          isLoading: false,
        }));
      } catch (error) {
        set({ isLoading: false, error: String(error) });
        throw error;
      }
    },

    async getUsageStats(startDate, endDate) {
      try {
        const list = await timerApi.getUsageStats(startDate, endDate);
        return Array.isArray(list) ? list : [];
      } catch (error) {
        console.error('Failed to get usage stats:', error);
        return [];
      }
    },
  };
});

registerStoreReset(() => useTimerStore.setState(initialData()));
