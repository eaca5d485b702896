import { describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { FakeAgent } from '@/test/fakeAgent';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { WINDOW_VISIBILITY_EVENT } from '@/features/window/windowVisibility';
import type { DailyState } from '@/lib/agentRecords';
import { useTimerDriver } from './useGuards';
import { dailyState } from '@/test/records';

const day = (remainingMinutes: number): DailyState => ({
  ...dailyState(),
  date: '2024-05-06',
  remainingMinutes,
  usedMinutes: 120 - remainingMinutes,
  extraMinutes: 0,
  manualMinutes: 0,
  isActive: true,
});

// The interval is faked, so the wait follows the store instead of polling on a timer.
const storeReaches = (holds: (s: ReturnType<typeof useTimerStore.getState>) => boolean) =>
  new Promise<void>((resolve) => {
    const stop = useTimerStore.subscribe((s) => {
      if (holds(s)) {
        stop();
        resolve();
      }
    });
  });

describe('the timer driver', () => {
  it('stops ticking while the window cannot be seen and takes the agent figures when it can again', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    let agentRemaining = 30;
    const agent = new FakeAgent()
      .on('get_daily_state', () => day(agentRemaining))
      .on('get_today_limit_minutes', 120)
      .on('get_current_session_start', null)
      .on('update_remaining_time', true);
    const state = day(30);
    useTimerStore.setState({ dailyState: state, anchor: { at: Date.now(), remainingMinutes: 30, usedMinutes: 90 }, isRunning: true, lastSyncTime: Date.now() });
    renderHook(() => useTimerDriver());

    act(() => void vi.advanceTimersByTime(3000));
    expect(useTimerStore.getState().dailyState?.remainingMinutes).toBeCloseTo(30 - 3 / 60, 5);

    for (const unseen of ['covered', 'minimized', 'hidden']) {
      act(() => agent.emit(WINDOW_VISIBILITY_EVENT, { state: unseen, focused: false }));
      const frozen = useTimerStore.getState().dailyState;
      const calls = agent.calls.length;
      act(() => void vi.advanceTimersByTime(60_000));
      expect(useTimerStore.getState().dailyState, unseen).toBe(frozen);
      expect(agent.calls.length, unseen).toBe(calls);

      // The agent counted meanwhile (and its figure, not the page's clock, is what shows).
      agentRemaining -= 2;
      const resynced = storeReaches((s) => s.dailyState?.remainingMinutes === agentRemaining);
      act(() => agent.emit(WINDOW_VISIBILITY_EVENT, { state: 'visible', focused: true }));
      await act(() => resynced);
      act(() => void vi.advanceTimersByTime(1000));
      expect(useTimerStore.getState().dailyState?.remainingMinutes).toBeCloseTo(agentRemaining - 1 / 60, 5);
    }
  });
});
