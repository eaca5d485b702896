import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { expectPath, renderApp, settle, setUpDevice, worldAgent } from '@/test/appHarness';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { toast } from '@/lib/toast';
import { pageLoad } from '@/lib/pageLoad';
import { DEVICE_UNPAIRED_TEXT } from './useAgentEvents';
import { dailyState } from '@/test/records';

async function startOnChildPage(configure?: (agent: ReturnType<typeof worldAgent>) => void) {
  const agent = worldAgent(setUpDevice);
  configure?.(agent);
  renderApp('/child');
  await expectPath('/child');
  await settle();
  return agent;
}

function typePin(pin: string) {
  const boxes = screen.getAllByRole('group')[0].querySelectorAll('input');
  pin.split('').forEach((digit, index) => fireEvent.change(boxes[index], { target: { value: digit } }));
}

describe('close and quit prompt', () => {
  it('a refused close opens the prompt and shows the window; Cancel leaves the window shown', async () => {
    const agent = await startOnChildPage();
    act(() => agent.emit('close-requested'));
    expect(await screen.findByText('Kapatmak için PIN gir. Sadece sen aç.')).toBeTruthy();
    expect(agent.names()).toContain('show_window');
    fireEvent.click(screen.getByTestId('quit-cancel'));
    await settle();
    expect(agent.names()).not.toContain('hide_window');
  });

  it('a tray quit from a hidden window, then Cancel, hides the window again', async () => {
    const agent = await startOnChildPage();
    act(() => agent.emit('request-quit', true));
    expect(await screen.findByText('Çıkmak için PIN gir. Sadece sen aç.')).toBeTruthy();
    fireEvent.click(screen.getByTestId('quit-cancel'));
    await waitFor(() => expect(agent.names()).toContain('hide_window'));
  });

  it('a wrong PIN clears the digits and keeps the prompt; a lock-out also shows the toast', async () => {
    const warning = vi.spyOn(toast, 'warning').mockImplementation(() => undefined);
    const agent = await startOnChildPage((a) => a.on('verify_pin_cmd', false));
    act(() => agent.emit('request-quit', false));
    await screen.findByText('Çıkmak için PIN gir. Sadece sen aç.');
    typePin('111111');
    expect(await screen.findByText('Yanlış PIN')).toBeTruthy();
    const boxes = Array.from(screen.getAllByRole('group')[0].querySelectorAll('input'));
    expect(boxes.map((b) => b.value).join('')).toBe('');
    expect(warning).not.toHaveBeenCalled();

    agent.fail('verify_pin_cmd', 'pin_locked:45');
    typePin('222222');
    await waitFor(() => expect(warning).toHaveBeenCalledWith('Çok fazla yanlış deneme. 45 saniye sonra tekrar dene.'));
    expect(agent.names()).not.toContain('quit_app');
  });

  it('the right PIN pushes a running count, then quits', async () => {
    const agent = await startOnChildPage((a) => a.on('verify_pin_cmd', true).on('quit_app', null));
    act(() => useTimerStore.setState({ isRunning: true, lastSyncTime: Date.now() }));
    act(() => agent.emit('close-requested'));
    await screen.findByText('Kapatmak için PIN gir. Sadece sen aç.');
    const before = agent.calls.length;
    typePin('123456');
    await waitFor(() => expect(agent.names()).toContain('quit_app'));
    expect(agent.names().slice(before)).toEqual(['verify_pin_cmd', 'update_remaining_time', 'quit_app']);
  });
});

describe('agent events', () => {
  it.each([
    ['stop_timer', 'true'],
    ['start_timer', null],
  ])('"remote-timer-state-applied" %s sets manualStop to %s and reloads the day', async (command, mark) => {
    const agent = await startOnChildPage();
    window.sessionStorage.setItem('manualStop', 'true');
    const reads = agent.callsOf('get_daily_state').length;
    act(() => agent.emit('remote-timer-state-applied', command));
    expect(window.sessionStorage.getItem('manualStop')).toBe(mark);
    await waitFor(() => expect(agent.callsOf('get_daily_state').length).toBe(reads + 1));
    expect(useTimerStore.getState().isRunning).toBe(command === 'start_timer');
  });

  it('"device-unpaired" warns, resets the store and reloads at "/"; a failed reset stays', async () => {
    const warning = vi.spyOn(toast, 'warning').mockImplementation(() => undefined);
    const to = vi.spyOn(pageLoad, 'to').mockImplementation(() => undefined);
    const agent = await startOnChildPage((a) => a.fail('reset_database', 'Database error'));
    act(() => agent.emit('device-unpaired', null));
    await settle();
    expect(warning).toHaveBeenCalledWith(DEVICE_UNPAIRED_TEXT);
    expect(to).not.toHaveBeenCalled();

    agent.on('reset_database', null);
    act(() => agent.emit('device-unpaired', null));
    await waitFor(() => expect(to).toHaveBeenCalledWith('/'));
  });

  it('session lock and idle pause reach the timer store; an unlock and any idle change reload the day', async () => {
    const agent = await startOnChildPage();
    const reads = () => agent.callsOf('get_daily_state').length;
    const start = reads();
    act(() => agent.emit('session-lock-changed', true));
    expect(useTimerStore.getState().osLocked).toBe(true);
    await settle();
    expect(reads()).toBe(start);
    act(() => agent.emit('session-lock-changed', false));
    act(() => agent.emit('idle-pause-changed', true));
    expect(useTimerStore.getState()).toMatchObject({ osLocked: false, idlePaused: true });
    await waitFor(() => expect(reads()).toBe(start + 2));
  });

  it('realtime status, cloud changes and update installing reach their stores', async () => {
    const loading = vi.spyOn(toast, 'loading').mockImplementation(() => undefined);
    const agent = await startOnChildPage();
    act(() => agent.emit('realtime-status', { connected: true }));
    expect(useCloudStore.getState().liveConnected).toBe(true);
    const before = agent.callsOf('get_profiles').length;
    act(() => agent.emit('cloud-changed', { domains: ['profiles'], activeProfileId: null }));
    await waitFor(() => expect(agent.callsOf('get_profiles').length).toBe(before + 1));
    act(() => agent.emit('update-installing', '1.0.38'));
    expect(loading).toHaveBeenCalledWith('app-update', 'Güncelleme yükleniyor, uygulama birazdan yeniden başlayacak.');
  });
});

describe('timer driver', () => {
  it('ticks once a second while the timer runs and stops when it stops', async () => {
    await startOnChildPage();
    vi.useFakeTimers();
    act(() =>
      useTimerStore.setState({
        isRunning: true,
        lastSyncTime: Date.now(),
        dailyState: dailyState({ remainingMinutes: 10, usedMinutes: 0, isActive: true }),
        anchor: { at: Date.now(), remainingMinutes: 10, usedMinutes: 0 },
      }),
    );
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(useTimerStore.getState().dailyState!.remainingMinutes).toBeCloseTo(10 - 3 / 60, 10);
    const tick = vi.spyOn(useTimerStore.getState(), 'tick');
    act(() => useTimerStore.setState({ isRunning: false }));
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(tick).not.toHaveBeenCalled();
  });
});

describe("the tray's Parent Panel", () => {
  it('opens the PIN entry inside the page, and in parent mode keeps the parent in the panel on a used-up day', async () => {
    worldAgent({ ...setUpDevice, day: { remainingMinutes: 30, usedMinutes: 90 } })
      .on('stop_timer', null)
      .on('get_pending_requests', [])
      .on('is_os_user_admin', false)
      .on('check_for_update', null);
    renderApp('/child');
    await expectPath('/child');
    act(() => window.__holvantaOpenParentPanel!());
    await expectPath('/pin-entry');
    act(() => useAuthStore.getState().enterParentMode());
    act(() => window.__holvantaOpenParentPanel!());
    await expectPath('/parent');
    // The day runs out while the parent is in the panel: the panel stays, the expiry screen does not come.
    act(() => useTimerStore.setState((s) => ({ isExpired: true, dailyState: { ...s.dailyState!, remainingMinutes: 0, usedMinutes: 120 } })));
    act(() => window.__holvantaOpenParentPanel!());
    await settle();
    await expectPath('/parent');
    expect(useAuthStore.getState().isParentMode).toBe(true);
  });
});
