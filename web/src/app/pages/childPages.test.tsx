import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { ada, expectPath, renderApp, settle, setUpDevice, worldAgent, type World } from '@/test/appHarness';
import { t } from '@/i18n';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { isManualStop, setManualStop } from '@/lib/browserStorage';
import dayjs from 'dayjs';
import { toast } from '@/lib/toast';
import { useMessagesStore } from '@/features/messages/stores/messagesStore';
import { loginProfile } from '@/app/flows/login';

const button = (key: string) => screen.getByText(t(key)).closest('button')!;
const literal = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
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
    act(() => useAuthStore.setState({ isParentMode: true }));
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
    act(() => useAuthStore.setState({ isParentMode: true }));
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
    const boxes = document.querySelectorAll<HTMLInputElement>('.ant-modal .pin-input input');
    '482913'.split('').forEach((d, i) => fireEvent.change(boxes[i], { target: { value: d } }));
    await screen.findByText(t('child.dashboard.start'));
    expect(agent.names()).toContain('stop_timer');
    expect(agent.names()).toContain('end_parent_session');
    expect(agent.names()).not.toContain('pause_timer');
  });
});

describe('time-request widget', () => {
  it('an approval reaches the child once as a toast, and the ask button returns', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const success = vi.spyOn(toast, 'success');
    const open = { id: 7, requestedMinutes: 30, reason: null, status: 'pending', createdAt: new Date().toISOString() };
    let state: Record<string, unknown> = { openRequest: open, lastClosed: null, cooldownUntil: null };
    const agent = worldAgent(day({ remainingMinutes: 30 })).on('get_time_request_state', () => state);
    renderApp('/child');
    expect(await screen.findByText(t('child.request.waitingShort'))).toBeTruthy();
    state = { openRequest: null, lastClosed: { ...open, status: 'approved' }, cooldownUntil: null };
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    // Nothing is read again until the agent says the requests changed.
    expect(success).not.toHaveBeenCalledWith(t('child.request.approved', { count: 30 }));
    const requestsChanged = () => act(() => agent.emit('cloud-changed', { domains: ['requests'], activeProfileId: null }));
    requestsChanged();
    await waitFor(() => expect(success).toHaveBeenCalledWith(t('child.request.approved', { count: 30 })));
    expect(await screen.findByText(t('child.dashboard.askParent'))).toBeTruthy();
    requestsChanged();
    await waitFor(() => expect(agent.callsOf('get_time_request_state').length).toBeGreaterThanOrEqual(3));
    expect(success.mock.calls.filter(([text]) => text === t('child.request.approved', { count: 30 }))).toHaveLength(1);
  });

  it('the pending dialog closes with its request and stays closed for the next one', async () => {
    const request = (id: number) => ({ id, requestedMinutes: 15, reason: null, status: 'pending', createdAt: new Date().toISOString() });
    let state: Record<string, unknown> = { openRequest: request(1), lastClosed: null, cooldownUntil: null };
    const agent = worldAgent(day({ remainingMinutes: 30 })).on('get_time_request_state', () => state);
    const requestsChanged = () => act(() => agent.emit('cloud-changed', { domains: ['requests'], activeProfileId: null }));
    renderApp('/child');
    fireEvent.click(await screen.findByText(t('child.request.waitingShort')));
    await screen.findByTestId('request-pending');
    // The parent answers while the dialog is open; the child asks again from elsewhere.
    state = { openRequest: null, lastClosed: { ...request(1), status: 'rejected' }, cooldownUntil: null };
    requestsChanged();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    state = { openRequest: request(2), lastClosed: null, cooldownUntil: null };
    requestsChanged();
    await screen.findByText(t('child.request.waitingShort'));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a refusal of the agent shows its own words in the form, and a refusal ends in a counting cool-down', async () => {
    const until = new Date(Date.now() + 95_000).toISOString();
    let state: Record<string, unknown> = { openRequest: null, lastClosed: null, cooldownUntil: null };
    const agent = worldAgent(day({ remainingMinutes: 30 }))
      .on('get_time_request_state', () => state)
      .on('create_child_request', () => {
        state = { openRequest: null, lastClosed: { id: 3, requestedMinutes: 15, reason: null, status: 'rejected', createdAt: '' }, cooldownUntil: until };
        throw 'request_cooldown';
      });
    renderApp('/child');
    fireEvent.click(await screen.findByText(t('child.dashboard.askParent')));
    fireEvent.click(await screen.findByText(t('child.request.reasons.homework')));
    fireEvent.click(screen.getByText(t('child.request.send')).closest('button')!);
    expect(await screen.findByText(t('child.request.errors.cooldown'))).toBeTruthy();
    expect(agent.callsOf('create_child_request')).toEqual([{ requestedMinutes: 15, reason: t('child.request.reasons.homework') }]);
    // The cool-down's own sentence: the home also shows clock times, which can read 1:3x as well.
    const [before, after] = t('child.request.askAgainIn', { time: '§' }).split('§').map(literal);
    expect(await screen.findByText(new RegExp(`^${before}1:3\\d${after}$`))).toBeTruthy();
  });
});

describe('message panel', () => {
  it('shows markup in a message as text, and a rate-limited message offers its own retry', async () => {
    const messages = [
      { id: 1, cloudId: 'c1', clientId: 'm1', sender: 'parent', parentName: 'Anne', body: '<b>eve gel</b><img src=x onerror=alert(1)>', createdAt: new Date().toISOString(), readAt: null, synced: true, error: null },
      { id: 2, cloudId: null, clientId: 'm2', sender: 'child', parentName: null, body: 'tamam', createdAt: new Date().toISOString(), readAt: null, synced: false, error: 'message_rate_limited' },
    ];
    const agent = worldAgent(day({ remainingMinutes: 30 }))
      .on('get_messages', { messages, unread: 1 })
      .on('mark_messages_read', null)
      .on('retry_message', true);
    renderApp('/child');
    fireEvent.click(await screen.findByText(t('child.messages.button')));
    expect(await screen.findByText('<b>eve gel</b><img src=x onerror=alert(1)>')).toBeTruthy();
    expect(document.querySelector('.message-list img, .message-list b')).toBeNull();
    fireEvent.click(screen.getByText(t('child.messages.rateLimited')));
    await waitFor(() => expect(agent.callsOf('retry_message')).toEqual([{ clientId: 'm2' }]));
    expect(agent.names()).toContain('mark_messages_read');
  });

  it('Enter sends the trimmed text, Shift+Enter does not, blanks are never sent', async () => {
    const agent = worldAgent(day({ remainingMinutes: 30 })).on('send_message', null);
    renderApp('/child');
    fireEvent.click(await screen.findByText(t('child.messages.button')));
    const input = await screen.findByTestId('message-input');
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    fireEvent.change(input, { target: { value: ' geliyorum ' } });
    fireEvent.keyDown(input, { key: 'Enter', shiftKey: true });
    expect(agent.names()).not.toContain('send_message');
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(agent.callsOf('send_message')).toEqual([{ body: 'geliyorum' }]));
  });
  it("on a device without a family the panel says at once that nothing can be sent, also after a profile switch", async () => {
    const message = { id: 1, cloudId: null, clientId: 'm1', sender: 'child', parentName: null, body: 'geliyorum', createdAt: new Date().toISOString(), readAt: null, synced: false, error: null };
    const bo = { ...ada, id: 'p2', name: 'Bo' };
    worldAgent({ ...day({ remainingMinutes: 30 }), registered: false, profiles: [ada, bo] })
      .on('get_messages', { messages: [message], unread: 0 })
      .on('mark_messages_read', null);
    renderApp('/child');
    const openPanel = async () => {
      fireEvent.click(await screen.findByText(t('child.messages.button')));
      expect(await screen.findByText(t('child.messages.unpaired'))).toBeTruthy();
      expect(await screen.findByText(t('child.messages.notConnected'))).toBeTruthy();
      expect(screen.queryByText(t('child.messages.sending'))).toBeNull();
    };
    await openPanel();
    act(() => useMessagesStore.getState().setOpen(false));
    // Another child logs in (a fresh install's first login is one too): the device is as unpaired as before.
    await act(() => loginProfile('p2'));
    await waitFor(() => expect(useAuthStore.getState().activeProfile?.id).toBe('p2'));
    await settle();
    await openPanel();
  });
});

describe('expiry and lock screens', () => {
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
    act(() => useTimerStore.setState({ isExpired: false, dailyState: { date: '2024-05-06', remainingMinutes: 15, usedMinutes: 120, extraMinutes: 15, isActive: false } }));
    await expectPath('/child');
    await waitFor(() => expect(agent.callsOf('set_overlay_mode')).toEqual([{ enable: true }, { enable: false }]));
  });

  it('the lock screen shows the parent message as text, and a right PIN lifts it without parent mode', async () => {
    let locked = true;
    const agent = worldAgent(day({ remainingMinutes: 30 }))
      .on('get_screen_lock', () => ({ locked, message: '<i>ders</i> zamanı', lockedAt: dayjs().hour(14).minute(5).format() }))
      .on('set_overlay_mode', null)
      .on('unlock_screen_with_pin', ({ pin }: Record<string, unknown>) => {
        locked = pin !== '482913';
        return !locked;
      });
    renderApp('/child');
    await expectPath('/locked');
    expect(screen.getByTestId('lock-message').textContent).toBe('<i>ders</i> zamanı');
    expect(screen.getByText(t('screenLock.since', { time: '14:05' }))).toBeTruthy();
    fireEvent.click(button('screenLock.parentUnlock'));
    await screen.findByText(t('screenLock.pinDescription'));
    const boxes = document.querySelectorAll<HTMLInputElement>('.ant-modal .pin-input input');
    '482913'.split('').forEach((d, i) => fireEvent.change(boxes[i], { target: { value: d } }));
    await expectPath('/child');
    expect(useAuthStore.getState().isParentMode).toBe(false);
    expect(agent.callsOf('unlock_screen_with_pin')).toEqual([{ pin: '482913' }]);
    await settle();
  });
});
