import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { enterParentMode, expectPath, renderApp, settle, setUpDevice, worldAgent, type World } from '@/test/appHarness';
import { button, typeDialogPin } from '@/test/pageActions';
import { t } from '@/i18n';
import { useTimerStore } from './stores/timerStore';
import { dailyState } from '@/test/records';
import { isManualStop, setManualStop } from '@/lib/browserStorage';
import { toast } from '@/lib/toast';

const day = (fields: Record<string, unknown>): World => ({ ...setUpDevice, day: fields });
/** Records edits of text nodes' data in the page from now on; the function returns them and stops. */
const textEdits = () => {
  const edits: string[] = [];
  const note = (records: MutationRecord[]) => edits.push(...records.map((record) => `${record.oldValue} -> ${record.target.textContent}`));
  const observer = new MutationObserver(note);
  observer.observe(document.body, { characterData: true, characterDataOldValue: true, subtree: true });
  return () => {
    note(observer.takeRecords());
    observer.disconnect();
    return edits;
  };
};

describe('child home', () => {
  it.each([
    [10, 'screen', [10, 5, 1]],
    [3, 'logout', [3, 1]],
  ])('with %d warning minutes and the %s action, the running page warns at %j (minutes taken upwards), once each', async (warningMinutes, action, minutes) => {
    const warning = vi.spyOn(toast, 'warning');
    const agent = worldAgent({ ...day({ remainingMinutes: 12 }), settings: { ...setUpDevice.settings, warningMinutes, timeExpiredAction: action } })
      .on('start_timer', null)
      .on('show_overlay_notification', null);
    renderApp('/child');
    await waitFor(() => expect(button('child.dashboard.start').disabled).toBe(false));
    fireEvent.click(button('child.dashboard.start'));
    await screen.findByText(t('child.dashboard.pause'));
    // The agent's figure counts down a quarter of a minute at a time, past every warning.
    for (let remaining = 12; remaining > 0; remaining -= 0.25) {
      act(() => useTimerStore.setState((s) => ({ dailyState: { ...s.dailyState!, remainingMinutes: remaining } })));
    }
    await settle();
    const key = action === 'logout' ? 'notifications.timeWarning.logoutMessage' : 'notifications.timeWarning.message';
    expect(warning.mock.calls.map(([text]) => text)).toEqual(minutes.map((count) => t(key, { count })));
    expect(agent.callsOf('show_overlay_notification').map((a) => a.body)).toEqual(minutes.map((count) => t(key, { count })));
  });

  it('does not warn while the timer stands', async () => {
    const warning = vi.spyOn(toast, 'warning');
    worldAgent(day({ remainingMinutes: 12 }));
    renderApp('/child');
    await waitFor(() => expect(button('child.dashboard.start').disabled).toBe(false));
    for (const remaining of [10, 5, 1]) act(() => useTimerStore.setState((s) => ({ dailyState: { ...s.dailyState!, remainingMinutes: remaining } })));
    await settle();
    expect(warning).not.toHaveBeenCalled();
  });

  it("the ledger gives the parent's change in whole minutes, and less than a second over is no overtime", async () => {
    // The parent set 2 minutes left with 12 min 44 s left: the change is -10 min 44 s of the allowance.
    // The day has since run a third of a second past it.
    const manual = -(10 + 44 / 60);
    worldAgent(day({ remainingMinutes: 0, usedMinutes: 120 + manual + 0.005, manualMinutes: manual }));
    enterParentMode();
    renderApp('/child');
    await screen.findByText(t('child.dashboard.timeLedger'));
    const row = await screen.findByText(t('parent.dashboard.manualAdjustment'));
    expect(row.nextElementSibling!.textContent).toBe(`- ${t('common.duration.minutes', { count: 11 })}`);
    const allowed = screen.getByText(t('child.dashboard.allowedTotal'));
    expect(allowed.nextElementSibling!.textContent).toBe(`${t('common.duration.hours', { count: 1 })} ${t('common.duration.minutes', { count: 49 })}`);
    expect(screen.queryByTestId('overtime')).toBeNull();
  });

  it("the session's end follows the clock while the timer stands", async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    vi.setSystemTime(new Date('2024-05-06T10:00:30'));
    worldAgent(day({ remainingMinutes: 30, usedMinutes: 90 }));
    renderApp('/child');
    const end = () => screen.getByText(t('child.dashboard.sessionEnd')).nextElementSibling!.textContent;
    await waitFor(() => expect(end()).toBe('10:30'));
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(end()).toBe('10:31');
  });

  it('a day used past its allowance shows 00:00 and the overtime', async () => {
    worldAgent(day({ remainingMinutes: 0, usedMinutes: 130 }));
    enterParentMode();
    renderApp('/child');
    await screen.findByText(t('child.dashboard.timeLedger'));
    await waitFor(() => expect(screen.getByTestId('countdown').textContent).toBe('00:00'));
    expect(screen.getByTestId('overtime').textContent).toContain(`10 ${t('common.minutes')}`);
  });

  it('a pause without the PIN marks a manual stop, and the next press resumes rather than starts', async () => {
    const agent = worldAgent(day({ remainingMinutes: 30, usedMinutes: 90 }))
      .on('start_timer', null)
      .on('pause_timer', null)
      .on('resume_timer', null);
    renderApp('/child');
    await waitFor(() => expect(button('child.dashboard.start').disabled).toBe(false));
    fireEvent.click(button('child.dashboard.start'));
    await screen.findByText(t('child.dashboard.pause'));
    fireEvent.click(button('child.dashboard.pause'));
    await screen.findByText(t('child.dashboard.start'));
    expect(isManualStop()).toBe(true);
    fireEvent.click(button('child.dashboard.start'));
    await screen.findByText(t('child.dashboard.pause'));
    expect(agent.names().filter((n) => n.endsWith('_timer'))).toEqual(['start_timer', 'pause_timer', 'resume_timer']);
    expect(isManualStop()).toBe(false);
  });

  it("the running countdown's texts are replaced at each tick, never edited in place", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    worldAgent(day({ remainingMinutes: 30, usedMinutes: 90 })).on('start_timer', null);
    renderApp('/child');
    await waitFor(() => expect(button('child.dashboard.start').disabled).toBe(false));
    fireEvent.click(button('child.dashboard.start'));
    await screen.findByText(t('child.dashboard.pause'));
    const shown = screen.getByTestId('countdown').textContent;
    const edits = textEdits();
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(screen.getByTestId('countdown').textContent).not.toBe(shown);
    expect(edits()).toEqual([]);
  });

  it('with the automatic start on, the timer starts by itself once the day is loaded', async () => {
    const agent = worldAgent({ ...day({ remainingMinutes: 30 }), settings: { ...setUpDevice.settings, autoStartTimer: true } }).on('start_timer', null);
    renderApp('/child');
    await waitFor(() => expect(agent.names()).toContain('start_timer'));
    expect(useTimerStore.getState().isRunning).toBe(true);
  });

  it('with the automatic start on, a page after a manual stop does not start the timer by itself', async () => {
    setManualStop(true);
    const agent = worldAgent({ ...day({ remainingMinutes: 30 }), settings: { ...setUpDevice.settings, autoStartTimer: true } }).on('start_timer', null);
    renderApp('/child');
    await waitFor(() => expect(button('child.dashboard.start').disabled).toBe(false));
    await waitFor(() => expect(agent.names()).toContain('get_settings'));
    await settle();
    await settle();
    expect(agent.names()).not.toContain('start_timer');
    expect(useTimerStore.getState().isRunning).toBe(false);
  });

  it('a pause that needs the PIN stops through the PIN dialog and ends the parent session it opened', async () => {
    const agent = worldAgent({ ...day({ remainingMinutes: 30 }), settings: { ...setUpDevice.settings, pauseRequiresPin: true } })
      .on('start_timer', null)
      .on('stop_timer', null)
      .on('verify_pin_cmd', ({ pin }: Record<string, unknown>) => pin === '482913')
      .on('end_parent_session', null);
    renderApp('/child');
    await waitFor(() => expect(button('child.dashboard.start').disabled).toBe(false));
    fireEvent.click(button('child.dashboard.start'));
    fireEvent.click(await screen.findByText(t('child.dashboard.pause')));
    await screen.findByText(t('child.dashboard.pauseRequiresPin'));
    typeDialogPin('482913');
    await screen.findByText(t('child.dashboard.start'));
    expect(agent.names()).toContain('stop_timer');
    expect(agent.names()).toContain('end_parent_session');
    expect(agent.names()).not.toContain('pause_timer');
  });
});

describe('expiry screen', () => {
  it('a used-up day with the logout action reports the expiry once, logs out when the countdown ends, and says so when the system refuses', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const agent = worldAgent({ ...day({ remainingMinutes: 0, usedMinutes: 120 }), settings: { ...setUpDevice.settings, timeExpiredAction: 'logout', timeExpiredCountdownMinutes: 1 } })
      .on('mark_time_expired', null)
      .on('set_overlay_mode', null)
      .on('execute_time_expired_action', null);
    renderApp('/child');
    await expectPath('/time-expired');
    expect(screen.getByTestId('expiry-countdown').textContent).toBe('1:00');
    await waitFor(() => expect(agent.callsOf('set_overlay_mode')).toEqual([{ enable: true }]));
    const edits = textEdits();
    await act(() => vi.advanceTimersByTimeAsync(31_000));
    expect(screen.getByTestId('expiry-countdown').style.color).toBe('rgb(229, 75, 75)');
    expect(edits()).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    await screen.findByText(t('timeExpired.loggingOut'));
    expect(agent.callsOf('execute_time_expired_action')).toEqual([{ action: 'logout' }]);
    expect(agent.callsOf('mark_time_expired')).toHaveLength(1);
    // The system refuses: the agent covers the screen, and the page stops saying it is logging out
    // and tries nothing again.
    act(() => agent.emit('expired-action-failed', { action: 'logout' }));
    expect(await screen.findByText(t('timeExpired.logoutFailed'))).toBeTruthy();
    expect(screen.queryByText(t('timeExpired.loggingOut'))).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(61_000));
    expect(agent.callsOf('execute_time_expired_action')).toHaveLength(1);
  });

  it('extra time on the expiry screen returns to /child and leaves overlay mode', async () => {
    const agent = worldAgent(day({ remainingMinutes: 0, usedMinutes: 120 })).on('mark_time_expired', null).on('set_overlay_mode', null);
    renderApp('/child');
    await expectPath('/time-expired');
    act(() => useTimerStore.setState({ isExpired: false, dailyState: dailyState({ remainingMinutes: 15, usedMinutes: 120, extraMinutes: 15 }) }));
    await expectPath('/child');
    await waitFor(() => expect(agent.callsOf('set_overlay_mode')).toEqual([{ enable: true }, { enable: false }]));
  });
});
