import { describe, expect, it, vi } from 'vitest';
import { applyCloudChanged, pairDevice, periodicSync, REFUSED_SYNC, syncWithCloud } from './cloudSync';
import { loginProfile } from './login';
import { completeOnboarding } from './onboarding';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { FakeAgent } from '@/test/fakeAgent';
import { dailyState, pairedDevice as paired, pairingResult, settingsRecord, syncResult } from '@/test/records';
import type { LocalProfile } from '@/lib/agentRecords';

const ok = { success: true, settingsUpdated: false, scheduleEntries: 0, timeAdded: 0, error: null };
const ada: LocalProfile = { id: 'p1', name: 'Ada', avatarUrl: null, pinHash: null, createdAt: '2024-01-01T10:00:00+03:00' };
const can: LocalProfile = { id: 'p2', name: 'Can', avatarUrl: null, pinHash: null, createdAt: '2024-01-02T10:00:00+03:00' };

/** An agent that answers the reloads a successful sync starts. */
const reloadingAgent = () =>
  new FakeAgent()
    .on('get_device_config', paired)
    .on('get_settings', settingsRecord({}))
    .on('get_weekly_schedule', [])
    .on('is_autostart_enabled', false)
    .on('get_profiles', [])
    .on('get_daily_state', dailyState({ date: '2024-05-06', remainingMinutes: 10, isActive: false }))
    .on('get_today_limit_minutes', 120);

describe('syncWithCloud and periodicSync', () => {
  it.each([
    ['unpaired', { config: null }],
    ['not registered', { config: { ...paired, isRegistered: false } }],
    ['already syncing', { config: paired, isSyncing: true }],
  ])('refuse when %s and call nothing', async (_label, state) => {
    const agent = new FakeAgent();
    useCloudStore.setState(state);
    await expect(syncWithCloud()).resolves.toEqual(REFUSED_SYNC);
    await expect(periodicSync()).resolves.toEqual(REFUSED_SYNC);
    expect(agent.calls).toEqual([]);
  });

  it.each([
    ['Sync already in progress', null],
    ['Network unavailable', 'Network unavailable'],
  ])('a full sync failing with "%s" records %j as the last error', async (error, recorded) => {
    reloadingAgent().on('sync_with_cloud', syncResult({ ...ok, success: false, error }));
    useCloudStore.setState({ config: paired, lastError: null });
    const result = await syncWithCloud();
    expect(result.error).toBe(error);
    expect(useCloudStore.getState()).toMatchObject({ lastError: recorded, isSyncing: false });
  });

  it('a failed call answers the failure shape with the text', async () => {
    reloadingAgent().fail('sync_with_cloud', 'Supabase error: boom');
    useCloudStore.setState({ config: paired });
    await expect(syncWithCloud()).resolves.toEqual({ ...REFUSED_SYNC, error: 'Supabase error: boom' });
    expect(useCloudStore.getState()).toMatchObject({ lastError: 'Supabase error: boom', isSyncing: false });
  });

  it('a result naming a profile logs it in and refreshes the active profile', async () => {
    const rotated = { ...ada, id: 'p9' };
    const agent = reloadingAgent()
      .on('sync_with_cloud', syncResult({ ...ok, activeProfileId: 'p9' }))
      .on('login_profile', true)
      .on('get_active_profile', rotated);
    useCloudStore.setState({ config: paired });
    await syncWithCloud();
    expect(agent.callsOf('login_profile')).toEqual([{ profileId: 'p9' }]);
    expect(useAuthStore.getState().activeProfile).toEqual(rotated);
  });

  it('periodic sync pushes the running count first and never records an error', async () => {
    const agent = reloadingAgent()
      .on('update_remaining_time', true)
      .on('periodic_sync', syncResult({ ...ok, success: false, error: 'Network unavailable' }));
    useCloudStore.setState({ config: paired, lastError: 'older' });
    useTimerStore.setState({ isRunning: true, dailyState: dailyState({ remainingMinutes: 10, usedMinutes: 5, isActive: true }) });
    await periodicSync();
    expect(agent.names().slice(0, 2)).toEqual(['update_remaining_time', 'periodic_sync']);
    expect(useCloudStore.getState()).toMatchObject({ lastError: 'older', isSyncing: false });
  });
});

describe('applyCloudChanged', () => {
  it.each([
    [['settings'], ['get_settings', 'get_daily_state']],
    [['screen_lock'], ['get_settings']],
    [['profiles'], ['get_profiles']],
    [['daily_state', 'requests'], ['get_daily_state']],
    [['messages'], []],
  ])('%j reloads %j', async (domains, expected) => {
    const agent = reloadingAgent();
    await applyCloudChanged(domains, null);
    const reloads = ['get_settings', 'get_profiles', 'get_daily_state'];
    expect(reloads.filter((cmd) => agent.names().includes(cmd))).toEqual(expected);
  });
});

describe('pairing', () => {
  it('a successful pairing offers "paired", reloads the configuration and asks for a full sync once', async () => {
    const agent = new FakeAgent()
      .on('pair_device', pairingResult({ success: true, deviceId: 'd1', profileId: 'p1', familyId: 'f1', childName: 'Ada', error: null }))
      .on('record_app_event', null)
      .on('get_device_config', paired)
      .on('request_sync', null);
    const request = { code: 'ABC123', supabaseUrl: 'https://example.test', supabaseAnonKey: 'k' };
    await pairDevice(request);
    useCloudStore.getState().startAutoSync();
    expect(agent.callsOf('pair_device')).toEqual([{ request }]);
    expect(agent.callsOf('record_app_event').map((a) => a.event)).toEqual(['paired']);
    expect(agent.callsOf('request_sync')).toEqual([{ all: true }]);
    expect(useCloudStore.getState()).toMatchObject({ config: paired, syncInterval: 1, isLoading: false });
  });

  it.each([
    ['a refused pairing', (a: FakeAgent) => a.on('pair_device', pairingResult({ success: false, error: 'invalid_code' })), 'invalid_code'],
    ['a failed call', (a: FakeAgent) => a.fail('pair_device', 'Network unavailable'), 'Network unavailable'],
  ])('%s leaves the error for the page', async (_label, arrange, error) => {
    const agent = arrange(new FakeAgent());
    const result = await pairDevice({ code: 'x', supabaseUrl: '', supabaseAnonKey: '' });
    expect(result).toMatchObject({ success: false, error });
    expect(useCloudStore.getState()).toMatchObject({ lastError: error, isLoading: false, syncInterval: null });
    expect(agent.names()).toEqual(['pair_device']);
  });
});

describe('loginProfile', () => {
  it('logs in, refreshes the profile and settings, and starts a background sync', async () => {
    useCloudStore.setState({ config: paired });
    const agent = new FakeAgent()
      .on('login_profile', true)
      .on('get_active_profile', ada)
      .on('get_settings', settingsRecord({ dailyLimitMinutes: 60 }))
      .on('get_weekly_schedule', [])
      .on('is_autostart_enabled', false)
      .on('sync_with_cloud', syncResult({ ...ok, success: false, error: 'Network unavailable' }))
      .on('get_device_config', paired);
    await expect(loginProfile('p1')).resolves.toBe(true);
    expect(agent.callsOf('login_profile')).toEqual([{ profileId: 'p1' }]);
    expect(useAuthStore.getState().activeProfile).toEqual(ada);
    expect(useSettingsStore.getState().settings.dailyLimitMinutes).toBe(60);
    await vi.waitFor(() => expect(agent.names()).toContain('sync_with_cloud'));
  });

  it('with {sync: false} does not sync', async () => {
    useCloudStore.setState({ config: paired });
    const agent = new FakeAgent().on('login_profile', true).on('get_active_profile', ada).on('get_settings', settingsRecord({}));
    await loginProfile('p1', undefined, { sync: false });
    expect(agent.names()).not.toContain('sync_with_cloud');
  });

  it('for an unknown id answers false and keeps the active profile', async () => {
    useAuthStore.setState({ activeProfile: can });
    new FakeAgent().fail('login_profile', 'Database error: no such profile');
    await expect(loginProfile('ghost')).resolves.toBe(false);
    expect(useAuthStore.getState()).toMatchObject({ activeProfile: can, isLoading: false, error: 'Database error: no such profile' });
  });
});

it('completing onboarding saves the flag and offers the usage event once', async () => {
  const agent = new FakeAgent().on('update_settings', null).on('record_app_event', null);
  await completeOnboarding();
  await completeOnboarding();
  expect(useSettingsStore.getState().settings.onboardingCompleted).toBe(true);
  expect(agent.callsOf('record_app_event').map((a) => a.event)).toEqual(['onboarding_complete']);
});
