import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { ada, expectPath, renderApp, settle, setUpDevice, worldAgent, type World } from '@/test/appHarness';
import { button, typeDialogPin } from '@/test/pageActions';
import { t } from '@/i18n';
import { useAuthStore } from '@/features/auth/stores/authStore';
import dayjs from 'dayjs';
import { toast } from '@/lib/toast';
import { useMessagesStore } from '@/features/messages/stores/messagesStore';
import { loginProfile } from '@/app/flows/login';
import { childRequest, localMessage, timeRequestState } from '@/test/records';

const literal = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const day = (fields: Record<string, unknown>): World => ({ ...setUpDevice, day: fields });

describe('time-request widget', () => {
  it('an approval reaches the child once as a toast, and the ask button returns', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const success = vi.spyOn(toast, 'success');
    const open = childRequest({ id: 7, requestedMinutes: 30, createdAt: new Date().toISOString() });
    let state = timeRequestState({ openRequest: open });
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
    const request = (id: number) => childRequest({ id, requestedMinutes: 15, createdAt: new Date().toISOString() });
    let state = timeRequestState({ openRequest: request(1) });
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
    let state = timeRequestState();
    const agent = worldAgent(day({ remainingMinutes: 30 }))
      .on('get_time_request_state', () => state)
      .on('create_child_request', () => {
        state = timeRequestState({ lastClosed: childRequest({ id: 3, status: 'rejected', createdAt: '' }), cooldownUntil: until });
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
    const agent = worldAgent(day({ remainingMinutes: 30 })).on('send_message', ({ body }) => localMessage({ body }));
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

describe('lock screen', () => {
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
    typeDialogPin('482913');
    await expectPath('/child');
    expect(useAuthStore.getState().isParentMode).toBe(false);
    expect(agent.callsOf('unlock_screen_with_pin')).toEqual([{ pin: '482913' }]);
    await settle();
  });
});

describe('child home and expiry screen wiring', () => {
  it.each([
    [true, ['hide_window', 'show_window']],
    [false, []],
  ])('with hidden mode %s, a start and a pause by the button send the window calls %j', async (hiddenMode, calls) => {
    const agent = worldAgent({ ...day({ remainingMinutes: 30, usedMinutes: 90 }), settings: { ...setUpDevice.settings, hiddenMode } })
      .on('start_timer', null)
      .on('pause_timer', null);
    renderApp('/child');
    await waitFor(() => expect(button('child.dashboard.start').disabled).toBe(false));
    const windowCalls = () => agent.names().filter((n) => n === 'hide_window' || n === 'show_window');
    const before = windowCalls().length;
    fireEvent.click(button('child.dashboard.start'));
    await screen.findByText(t('child.dashboard.pause'));
    fireEvent.click(button('child.dashboard.pause'));
    await screen.findByText(t('child.dashboard.start'));
    await settle();
    expect(windowCalls().slice(before)).toEqual(calls);
  });

  it("the parent's right PIN on the expiry screen opens the dashboard in parent mode, out of overlay mode and shown", async () => {
    const agent = worldAgent(day({ remainingMinutes: 0, usedMinutes: 120 }))
      .on('mark_time_expired', null)
      .on('set_overlay_mode', null)
      .on('verify_pin_cmd', ({ pin }: Record<string, unknown>) => pin === '482913');
    renderApp('/child');
    await expectPath('/time-expired');
    fireEvent.click(button('timeExpired.parentUnlock'));
    const before = agent.names().length;
    typeDialogPin('482913');
    await expectPath('/parent');
    expect(useAuthStore.getState().isParentMode).toBe(true);
    expect(agent.callsOf('set_overlay_mode').at(-1)).toEqual({ enable: false });
    const after = agent.names().slice(before);
    expect(after.indexOf('show_window')).toBeGreaterThan(after.indexOf('set_overlay_mode'));
    expect(after.indexOf('set_overlay_mode')).toBeGreaterThanOrEqual(0);
  });
});
