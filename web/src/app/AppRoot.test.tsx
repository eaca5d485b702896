import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { ada, currentPath, expectPath, renderApp, settle, setUpDevice, worldAgent, type World } from '@/test/appHarness';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useScreenLockStore } from '@/features/screenLock/stores/screenLockStore';
import { loginProfile } from './flows/login';
import { mainWindowUrl } from '@/lib/agentContract.generated';
import { settingsRecord } from '@/test/records';

/** The path window "main" first loads (the agent's configured page, by way of the command map), as the shell resolves it. */
const mainWindowPath = (): string => new URL(mainWindowUrl, 'holvanta://localhost/').pathname;

const usedUp = { remainingMinutes: 0, usedMinutes: 120, isActive: false };

describe('start-up', () => {
  it('a first run goes to onboarding, offers "first_open" once and reports ready, not expired', async () => {
    const agent = worldAgent();
    renderApp('/');
    await expectPath('/onboarding');
    await waitFor(() => expect(agent.callsOf('frontend_ready')).toEqual([{ isExpired: false }]));
    expect(agent.callsOf('record_app_event').map((a) => a.event)).toEqual(['first_open']);
    expect(await screen.findByText("Holvanta'ya hoş geldin")).toBeTruthy();
  });

  it("a return to child mode loads the page anew but is no start: it reports no start-up, and the next load does", async () => {
    sessionStorage.setItem('holvanta.childModeReturn', '1');
    const agent = worldAgent(setUpDevice);
    const first = renderApp('/child');
    await expectPath('/child');
    await settle();
    expect(agent.names()).toContain('get_daily_state');
    expect(agent.names()).not.toContain('frontend_ready');
    first.unmount();
    renderApp('/child');
    await waitFor(() => expect(agent.callsOf('frontend_ready')).toEqual([{ isExpired: false }]));
  });

  it.each<[string, World]>([
    ['/onboarding', {}],
    ['/pin-setup', { settings: { onboardingCompleted: true } }],
    ['/child', setUpDevice],
  ])('the page window "main" first loads reaches the start-up decision: %s', async (to, world) => {
    worldAgent(world);
    renderApp(mainWindowPath());
    await expectPath(to);
  });

  it('logs the last active profile in automatically and loads its day', async () => {
    const agent = worldAgent({ ...setUpDevice, activeProfile: null, settings: { ...setUpDevice.settings, lastActiveProfileId: 'p1' } });
    renderApp('/');
    await expectPath('/child');
    expect(agent.callsOf('login_profile')).toEqual([{ profileId: 'p1' }]);
    expect(agent.names()).toContain('get_daily_state');
  });

  it('reads the device configuration beside the settings, not after them', async () => {
    const agent = worldAgent({ ...setUpDevice, activeProfile: null, settings: { ...setUpDevice.settings, lastActiveProfileId: 'p1' } });
    const release = agent.hold('get_settings');
    renderApp('/');
    await waitFor(() => expect(agent.names()).toContain('get_device_config'));
    expect(agent.names()).not.toContain('frontend_ready');
    release();
    await expectPath('/child');
  });

  it('reloads the day whenever a profile becomes active, also the one that just logged out', async () => {
    // A page that reads no day of its own, so every read counted here is start-up's.
    const agent = worldAgent(setUpDevice);
    renderApp('/pin-entry');
    await expectPath('/pin-entry');
    await waitFor(() => expect(agent.callsOf('get_daily_state')).toHaveLength(1));
    act(() => useAuthStore.setState({ activeProfile: null }));
    await settle();
    await act(() => loginProfile('p1', undefined, { sync: false }));
    await waitFor(() => expect(agent.callsOf('get_daily_state')).toHaveLength(2));
  });

  it('a registered device asks the agent for a full sync once', async () => {
    const agent = worldAgent({ ...setUpDevice, registered: true });
    renderApp('/child');
    await waitFor(() => expect(agent.callsOf('request_sync')).toEqual([{ all: true }]));
  });

  it('offers again at start the usage events that were never sent, and only those', async () => {
    window.localStorage.setItem('holvanta-funnel-onboarding_complete', '1');
    const agent = worldAgent({ ...setUpDevice, registered: true });
    renderApp('/child');
    await waitFor(() => expect(agent.callsOf('record_app_event').map((a) => a.event)).toEqual(['paired']));
    await waitFor(() => expect(window.localStorage.getItem('holvanta-funnel-paired')).toBe('1'));
  });

  it('shows the settings error page after four failures; "Tekrar Dene" loads again and reports ready', async () => {
    vi.useFakeTimers();
    const agent = worldAgent().fail('get_settings', 'Database error: locked');
    renderApp('/');
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(screen.getByText('Uygulama verileri yüklenemedi')).toBeTruthy();
    expect(screen.getByText('Database error: locked')).toBeTruthy();
    expect(agent.callsOf('frontend_ready')).toEqual([]);

    agent.on('get_settings', settingsRecord({ onboardingCompleted: false }));
    fireEvent.click(screen.getByText('Tekrar Dene'));
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(currentPath()).toBe('/onboarding');
    expect(agent.callsOf('frontend_ready')).toHaveLength(1);
  });
});

describe('routes and guards', () => {
  it.each<[string, string, World, boolean]>([
    ['/', '/pin-setup', { settings: { onboardingCompleted: true } }, false],
    ['/', '/profiles', { ...setUpDevice, activeProfile: null, settings: { onboardingCompleted: true, autoLoginMode: 'specific', autoLoginProfileId: null } }, false],
    ['/', '/child', setUpDevice, false],
    ['/child', '/profiles', { ...setUpDevice, activeProfile: null, settings: { onboardingCompleted: true, autoLoginMode: 'off' } }, false],
    ['/parent/settings', '/pin-entry', setUpDevice, false],
    ['/parent/settings', '/parent/settings', setUpDevice, true],
    ['/no/such/page', '/child', setUpDevice, false],
    ['/pin-recovery', '/pin-recovery', setUpDevice, false],
  ])('%s ends on %s', async (from, to, world, parentMode) => {
    const agent = worldAgent(world);
    if (parentMode) useAuthStore.setState({ isParentMode: true });
    renderApp(from);
    await expectPath(to);
    await settle();
    expect(currentPath()).toBe(to);
    expect(agent.names()).not.toContain('login_profile');
  });

  it('a used-up day forces the expiry screen, shows the window and reports ready as expired', async () => {
    const agent = worldAgent({ ...setUpDevice, day: usedUp });
    renderApp('/child');
    await expectPath('/time-expired');
    expect(agent.names()).toContain('show_window');
    expect(agent.callsOf('frontend_ready')).toEqual([{ isExpired: true }]);
  });

  it('the used total reaching the allowed total counts as expired even with minutes left', async () => {
    worldAgent({ ...setUpDevice, day: { remainingMinutes: 5, usedMinutes: 100, othersUsed: 20 } });
    renderApp('/child');
    await expectPath('/time-expired');
  });

  it('parent mode keeps a parent page in front of a used-up day', async () => {
    worldAgent({ ...setUpDevice, day: usedUp });
    useAuthStore.setState({ isParentMode: true });
    renderApp('/parent');
    await settle();
    await settle();
    expect(currentPath()).toBe('/parent');
  });

  it("a parent's screen lock wins over the expiry screen", async () => {
    const agent = worldAgent({ ...setUpDevice, day: usedUp });
    renderApp('/child');
    await expectPath('/time-expired');
    agent.on('get_screen_lock', { locked: true, message: 'Yemek vakti', lockedAt: null });
    await act(() => useScreenLockStore.getState().refresh());
    await expectPath('/locked');
    await settle();
    expect(currentPath()).toBe('/locked');
  });

  it('reads the screen lock again when the agent says it changed, and only then', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const agent = worldAgent(setUpDevice);
    renderApp('/child');
    await expectPath('/child');
    agent.on('get_screen_lock', { locked: true, message: null, lockedAt: null });
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(currentPath()).toBe('/child');
    act(() => agent.emit('cloud-changed', { domains: ['settings', 'profiles', 'screen_lock'], activeProfileId: null }));
    await expectPath('/locked');
  });

  it('neither guard acts without an active profile', async () => {
    worldAgent({ ...setUpDevice, activeProfile: null, settings: { onboardingCompleted: true, autoLoginMode: 'off' }, day: usedUp, locked: true });
    renderApp('/profiles');
    await settle();
    await settle();
    expect(currentPath()).toBe('/profiles');
  });

  it('the header shows the active profile name as text', async () => {
    worldAgent({ ...setUpDevice, activeProfile: { ...ada, name: '<img src=x onerror=alert(1)>' }, profiles: [] });
    renderApp('/child');
    await expectPath('/child');
    await waitFor(() => expect(screen.getByText('<img src=x onerror=alert(1)>')).toBeTruthy());
    expect(document.querySelector('img[src="x"]')).toBeNull();
  });
});
