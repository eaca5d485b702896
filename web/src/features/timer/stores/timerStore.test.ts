import { describe, expect, it, vi } from 'vitest';
import dayjs from 'dayjs';
import { useTimerStore } from './timerStore';
import { allowedMinutes, isDayExpired, usedTotalMinutes } from '../budget';
import { setManualStop } from '@/lib/browserStorage';
import { FakeAgent } from '@/test/fakeAgent';
import type { DailyState } from '@/lib/agentRecords';
import { dailyState } from '@/test/records';

const day = (over: Partial<DailyState> = {}): DailyState => ({
  ...dailyState(),
  date: '2024-05-06',
  remainingMinutes: 30,
  usedMinutes: 90,
  extraMinutes: 0,
  manualMinutes: 0,
  isActive: true,
  ...over,
});

const running = (over: Partial<DailyState> = {}) =>
  useTimerStore.setState({ dailyState: day(over), isRunning: true, lastSyncTime: Date.now() });

describe('budget formulas', () => {
  it.each([
    [null, 120, 120],
    [day({ dayAdjust: -30, manualMinutes: 15, extraMinutes: 10, othersBonus: 5 }), 120, 120],
    [day({ extraMinutes: 20 }), 60, 80],
  ])('allowed total of %j with limit %d is %d', (state, limit, expected) => {
    expect(allowedMinutes(state, limit)).toBe(expected);
  });

  it.each([
    ['the expired flag', true, null, true],
    ['no daily state', false, null, false],
    ['used total (with other devices) reaching the allowed total', false, day({ usedMinutes: 100, othersUsed: 20, remainingMinutes: 5 }), true],
    ['remaining at zero', false, day({ usedMinutes: 10, remainingMinutes: 0 }), true],
    ['time left', false, day({ usedMinutes: 10, othersUsed: 5, remainingMinutes: 5 }), false],
  ] as const)('day expiry with %s is %s', (_label, flag, state, expected) => {
    expect(isDayExpired(flag, state, 120)).toBe(expected);
  });

  it('used total adds the other devices', () => {
    expect(usedTotalMinutes(day({ usedMinutes: 40, othersUsed: 15 }))).toBe(55);
  });
});

describe('tick', () => {
  it.each([
    ['osLocked', { osLocked: true }],
    ['idlePaused', { idlePaused: true }],
    ['not running', { isRunning: false }],
    ['no daily state', { dailyState: null }],
  ])('changes nothing when %s', (_label, over) => {
    new FakeAgent();
    running();
    useTimerStore.setState(over);
    const before = useTimerStore.getState();
    useTimerStore.getState().tick();
    expect(useTimerStore.getState().dailyState).toBe(before.dailyState);
    expect(useTimerStore.getState().lastSyncTime).toBe(before.lastSyncTime);
  });

  it('counts down to zero and stays there while used minutes keep growing', () => {
    vi.useFakeTimers();
    new FakeAgent().on('update_remaining_time', true);
    running({ remainingMinutes: 2 / 60, usedMinutes: 10 });
    for (let i = 0; i < 5; i++) {
      useTimerStore.getState().tick();
      vi.advanceTimersByTime(1000);
    }
    useTimerStore.getState().tick();
    const state = useTimerStore.getState();
    expect(state.dailyState!.remainingMinutes).toBe(0);
    expect(state.dailyState!.usedMinutes).toBeCloseTo(10 + 5 / 60, 10);
    expect(state.isExpired).toBe(true);
  });

  it('shows the time passed since the agent figures, however seldom a hidden page ticks', () => {
    vi.useFakeTimers();
    new FakeAgent().on('update_remaining_time', true);
    running({ remainingMinutes: 30, usedMinutes: 90 });
    useTimerStore.getState().tick();
    // A minimised page whose one-second interval ran once in three minutes.
    vi.advanceTimersByTime(3 * 60_000);
    useTimerStore.getState().tick();
    expect(useTimerStore.getState().dailyState).toMatchObject({ remainingMinutes: 27, usedMinutes: 93 });
    vi.advanceTimersByTime(27 * 60_000);
    useTimerStore.getState().tick();
    expect(useTimerStore.getState()).toMatchObject({ isExpired: true, dailyState: { remainingMinutes: 0 } });
  });

  it('holds the figures while counting is held and moves on from them afterwards', () => {
    vi.useFakeTimers();
    new FakeAgent().on('update_remaining_time', true);
    running({ remainingMinutes: 30, usedMinutes: 90 });
    useTimerStore.getState().tick();
    useTimerStore.getState().setOsLocked(true);
    vi.advanceTimersByTime(10 * 60_000);
    useTimerStore.getState().tick();
    useTimerStore.getState().setOsLocked(false);
    vi.advanceTimersByTime(60_000);
    useTimerStore.getState().tick();
    expect(useTimerStore.getState().dailyState).toMatchObject({ remainingMinutes: 29, usedMinutes: 91 });
  });

  it('pushes on the first tick of a page load and after a gap over 5 s, not while ticking steadily', async () => {
    vi.useFakeTimers();
    const agent = new FakeAgent().on('update_remaining_time', true);
    useTimerStore.setState({ dailyState: day(), isRunning: true });
    const tick = () => useTimerStore.getState().tick();

    tick();
    for (let i = 0; i < 5; i++) {
      await vi.advanceTimersByTimeAsync(1000);
      tick();
    }
    expect(agent.callsOf('update_remaining_time')).toHaveLength(1);
    expect(agent.callsOf('update_remaining_time')[0]).toEqual({ remainingMinutes: 30, usedMinutes: 90 });

    await vi.advanceTimersByTimeAsync(5001);
    tick();
    expect(agent.callsOf('update_remaining_time')).toHaveLength(2);
  });
});

describe('applyAgentDayChange', () => {
  it.each([
    ['expired', day({ isActive: false, remainingMinutes: 0, usedMinutes: 120 }), true],
    ['new-day', day({ date: '2024-05-07', remainingMinutes: 120, usedMinutes: 0 }), false],
  ])('%s takes the agent figures again', async (change, agentDay, expired) => {
    new FakeAgent().on('get_daily_state', agentDay).on('get_today_limit_minutes', 120).on('get_current_session_start', null);
    running({ remainingMinutes: 0.5 });
    await useTimerStore.getState().applyAgentDayChange(change);
    expect(useTimerStore.getState()).toMatchObject({ dailyState: agentDay, isExpired: expired });
    expect(useTimerStore.getState().anchor).toMatchObject({ remainingMinutes: agentDay.remainingMinutes });
  });
});

describe('syncToBackend', () => {
  it('stops the countdown and reloads when the agent says its timer is not running', async () => {
    const agent = new FakeAgent()
      .on('update_remaining_time', false)
      .on('get_daily_state', day({ isActive: false, remainingMinutes: 25 }))
      .on('get_today_limit_minutes', 120);
    running();
    await useTimerStore.getState().syncToBackend();
    const state = useTimerStore.getState();
    expect(state.isRunning).toBe(false);
    expect(state.sessionStartTime).toBeNull();
    expect(state.dailyState!.remainingMinutes).toBe(25);
    expect(agent.names()).toEqual(['update_remaining_time', 'get_daily_state', 'get_today_limit_minutes']);
  });

  it('sends nothing when the timer is not running', async () => {
    const agent = new FakeAgent();
    useTimerStore.setState({ dailyState: day(), isRunning: false });
    await useTimerStore.getState().syncToBackend();
    expect(agent.calls).toEqual([]);
  });
});

describe('loadDailyState', () => {
  it('takes the agent numbers, the limit and, for an active day, the session start', async () => {
    new FakeAgent()
      .on('get_daily_state', day({ remainingMinutes: 0 }))
      .on('get_today_limit_minutes', 90)
      .on('get_current_session_start', '2024-05-06T09:00:00+03:00');
    await useTimerStore.getState().loadDailyState();
    expect(useTimerStore.getState()).toMatchObject({
      todayLimitMinutes: 90,
      isExpired: true,
      sessionStartTime: '2024-05-06T09:00:00+03:00',
      isRunning: false,
      isLoading: false,
    });
  });

  it('keeps the previous limit when the limit read fails', async () => {
    useTimerStore.setState({ todayLimitMinutes: 45 });
    new FakeAgent().on('get_daily_state', day({ isActive: false })).fail('get_today_limit_minutes', 'No active profile');
    await useTimerStore.getState().loadDailyState();
    expect(useTimerStore.getState()).toMatchObject({ todayLimitMinutes: 45, sessionStartTime: null });
  });

  it('falls back to 120 minutes left today with no running timer when the read fails', async () => {
    useTimerStore.setState({ isExpired: true });
    new FakeAgent().fail('get_daily_state', 'No active profile').fail('get_today_limit_minutes', 'No active profile');
    await useTimerStore.getState().loadDailyState();
    const state = useTimerStore.getState();
    expect(state.dailyState).toMatchObject({ date: dayjs().format('YYYY-MM-DD'), remainingMinutes: 120, usedMinutes: 0, isActive: false });
    expect(state).toMatchObject({ isRunning: false, isExpired: true, isLoading: false });
  });
});

describe('timer commands', () => {
  it('stopTimer pushes the count first, then stops', async () => {
    const agent = new FakeAgent().on('update_remaining_time', true).on('stop_timer', null);
    running({ remainingMinutes: 12.5, usedMinutes: undefined });
    await useTimerStore.getState().stopTimer();
    expect(agent.calls).toEqual([
      { cmd: 'update_remaining_time', args: { remainingMinutes: 12.5, usedMinutes: 0 } },
      { cmd: 'stop_timer', args: {} },
    ]);
    expect(useTimerStore.getState()).toMatchObject({ isRunning: false, sessionStartTime: null });
    expect(useTimerStore.getState().dailyState!.isActive).toBe(false);
  });

  it.each(['startTimer', 'pauseTimer'] as const)('%s stores the error, passes it on and leaves the state', async (op) => {
    new FakeAgent().on('update_remaining_time', true).fail('start_timer', 'No active profile').fail('pause_timer', 'No active profile');
    if (op === 'pauseTimer') running();
    else useTimerStore.setState({ dailyState: day({ isActive: false }) });
    const before = useTimerStore.getState().isRunning;
    await expect(useTimerStore.getState()[op]()).rejects.toBe('No active profile');
    expect(useTimerStore.getState()).toMatchObject({ isRunning: before, error: 'No active profile', isLoading: false });
  });

  it('startTimer marks the copy running', async () => {
    new FakeAgent().on('resume_timer', null);
    useTimerStore.setState({ dailyState: day({ isActive: false }) });
    await useTimerStore.getState().resumeTimer();
    const state = useTimerStore.getState();
    expect(state.isRunning).toBe(true);
    expect(state.dailyState!.isActive).toBe(true);
    expect(Number.isNaN(Date.parse(state.sessionStartTime!))).toBe(false);
  });

  it('setManualTime sets the remaining minutes and the expiry', async () => {
    const agent = new FakeAgent().on('set_manual_time', null);
    useTimerStore.setState({ dailyState: day() });
    await useTimerStore.getState().setManualTime(0);
    expect(agent.callsOf('set_manual_time')).toEqual([{ minutes: 0 }]);
    expect(useTimerStore.getState()).toMatchObject({ isExpired: true });
    expect(useTimerStore.getState().dailyState!.remainingMinutes).toBe(0);
  });
});

describe('expiry and resuming after extra time', () => {
  it.each([
    ['restarts the timer', false, true],
    ['keeps a manual stop', true, false],
  ])('markExpired while running, then extra time the same day %s', async (_label, manualStop, restarts) => {
    const agent = new FakeAgent().on('mark_time_expired', null).on('start_timer', null);
    running({ date: '2024-05-06' });
    const expiring = useTimerStore.getState().markExpired();
    useTimerStore.getState().tick(); // a tick between the call and its reply changes nothing remembered
    await expiring;
    expect(useTimerStore.getState()).toMatchObject({ isRunning: false, resumeAfterExpiry: '2024-05-06' });

    setManualStop(manualStop);
    await useTimerStore.getState().resumeIfExpiredWhileRunning();
    expect(useTimerStore.getState().resumeAfterExpiry).toBeNull();
    expect(useTimerStore.getState().isRunning).toBe(restarts);
    expect(agent.callsOf('start_timer')).toHaveLength(restarts ? 1 : 0);
  });

  it('markExpired while stopped remembers nothing', async () => {
    new FakeAgent().on('mark_time_expired', null);
    useTimerStore.setState({ dailyState: day(), isRunning: false });
    await useTimerStore.getState().markExpired();
    expect(useTimerStore.getState().resumeAfterExpiry).toBeNull();
  });
});

describe('applyRemoteTimerState', () => {
  it.each([
    ['start_timer', false, true],
    ['stop_timer', false, false],
    ['stop_timer', true, true],
  ])('%s with the agent day active=%s leaves the timer running=%s', async (command, active, expected) => {
    new FakeAgent()
      .on('get_daily_state', day({ isActive: active }))
      .on('get_today_limit_minutes', 120)
      .on('get_current_session_start', '2024-05-06T09:00:00+03:00');
    await useTimerStore.getState().applyRemoteTimerState(command);
    expect(useTimerStore.getState().isRunning).toBe(expected);
    expect(useTimerStore.getState().sessionStartTime).toBe(active ? '2024-05-06T09:00:00+03:00' : null);
  });
});
