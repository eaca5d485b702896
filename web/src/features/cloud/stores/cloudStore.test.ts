import { describe, expect, it, vi } from 'vitest';
import { REFUSED_SYNC, useCloudStore } from './cloudStore';
import { useAuthStore } from '../../auth/stores/authStore';
import { useTimerStore } from '../../timer/stores/timerStore';
import { FakeAgent } from '../../../test/fakeAgent';
import type { DeviceConfig } from '../api/cloudApi';

const paired: DeviceConfig = {
  deviceId: 'd1',
  deviceToken: 't',
  profileId: 'p1',
  familyId: 'f1',
  isRegistered: true,
  supabaseUrl: 'https://example.test',
  supabaseAnonKey: 'k',
  lastSyncAt: null,
};
const ok = { success: true, settingsUpdated: false, scheduleEntries: 0, timeAdded: 0, error: null };

/** An agent that answers the reloads a successful sync starts. */
const reloadingAgent = () =>
  new FakeAgent()
    .on('get_device_config', paired)
    .on('get_settings', {})
    .on('get_weekly_schedule', [])
    .on('is_autostart_enabled', false)
    .on('get_profiles', [])
    .on('get_daily_state', { date: '2024-05-06', remainingMinutes: 10, isActive: false })
    .on('get_today_limit_minutes', 120);

describe('syncWithCloud and periodicSync', () => {
  it.each([
    ['unpaired', { config: null }],
    ['not registered', { config: { ...paired, isRegistered: false } }],
    ['already syncing', { config: paired, isSyncing: true }],
  ])('refuse when %s and call nothing', async (_label, state) => {
    const agent = new FakeAgent();
    useCloudStore.setState(state);
    await expect(useCloudStore.getState().syncWithCloud()).resolves.toEqual(REFUSED_SYNC);
    await expect(useCloudStore.getState().periodicSync()).resolves.toEqual(REFUSED_SYNC);
    expect(agent.calls).toEqual([]);
  });

  it.each([
    ['Sync already in progress', null],
    ['Network unavailable', 'Network unavailable'],
  ])('a full sync failing with "%s" records %j as the last error', async (error, recorded) => {
    reloadingAgent().on('sync_with_cloud', { ...ok, success: false, error });
    useCloudStore.setState({ config: paired, lastError: null });
    const result = await useCloudStore.getState().syncWithCloud();
    expect(result.error).toBe(error);
    expect(useCloudStore.getState()).toMatchObject({ lastError: recorded, isSyncing: false });
  });

  it('a failed call answers the failure shape with the text', async () => {
    reloadingAgent().fail('sync_with_cloud', 'Supabase error: boom');
    useCloudStore.setState({ config: paired });
    await expect(useCloudStore.getState().syncWithCloud()).resolves.toEqual({ ...REFUSED_SYNC, error: 'Supabase error: boom' });
    expect(useCloudStore.getState()).toMatchObject({ lastError: 'Supabase error: boom', isSyncing: false });
  });

  it('a result naming a profile logs it in and refreshes the active profile', async () => {
    const rotated = { id: 'p9', name: 'Ada', avatarUrl: null, pinHash: null, createdAt: 'x' };
    const agent = reloadingAgent()
      .on('sync_with_cloud', { ...ok, activeProfileId: 'p9' })
      .on('login_profile', null)
      .on('get_active_profile', rotated);
    useCloudStore.setState({ config: paired });
    await useCloudStore.getState().syncWithCloud();
    expect(agent.callsOf('login_profile')).toEqual([{ profileId: 'p9' }]);
    expect(useAuthStore.getState().activeProfile).toEqual(rotated);
  });

  it('periodic sync pushes the running count first and never records an error', async () => {
    const agent = reloadingAgent()
      .on('update_remaining_time', true)
      .on('periodic_sync', { ...ok, success: false, error: 'Network unavailable' });
    useCloudStore.setState({ config: paired, lastError: 'older' });
    useTimerStore.setState({ isRunning: true, dailyState: { date: '2024-05-06', remainingMinutes: 10, usedMinutes: 5, isActive: true } });
    await useCloudStore.getState().periodicSync();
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
    await useCloudStore.getState().applyCloudChanged(domains, null);
    await new Promise((r) => setTimeout(r, 0));
    const reloads = ['get_settings', 'get_profiles', 'get_daily_state'];
    expect(reloads.filter((cmd) => agent.names().includes(cmd))).toEqual(expected);
  });
});

describe('pairing', () => {
  it('a successful pairing offers "paired", reloads the configuration and asks for a full sync once', async () => {
    const agent = new FakeAgent()
      .on('pair_device', { success: true, deviceId: 'd1', profileId: 'p1', familyId: 'f1', childName: 'Ada', error: null })
      .on('record_app_event', null)
      .on('get_device_config', paired)
      .on('request_sync', null);
    const request = { code: 'ABC123', supabaseUrl: 'https://example.test', supabaseAnonKey: 'k' };
    await useCloudStore.getState().pairDevice(request);
    useCloudStore.getState().startAutoSync();
    expect(agent.callsOf('pair_device')).toEqual([{ request }]);
    expect(agent.callsOf('record_app_event').map((a) => a.event)).toEqual(['paired']);
    expect(agent.callsOf('request_sync')).toEqual([{ all: true }]);
    expect(useCloudStore.getState()).toMatchObject({ config: paired, syncInterval: 1, isLoading: false });
  });

  it.each([
    ['a refused pairing', (a: FakeAgent) => a.on('pair_device', { success: false, error: 'invalid_code' }), 'invalid_code'],
    ['a failed call', (a: FakeAgent) => a.fail('pair_device', 'Network unavailable'), 'Network unavailable'],
  ])('%s leaves the error for the page', async (_label, arrange, error) => {
    const agent = arrange(new FakeAgent());
    const result = await useCloudStore.getState().pairDevice({ code: 'x', supabaseUrl: '', supabaseAnonKey: '' });
    expect(result).toMatchObject({ success: false, error });
    expect(useCloudStore.getState()).toMatchObject({ lastError: error, isLoading: false, syncInterval: null });
    expect(agent.names()).toEqual(['pair_device']);
  });

  it('unpairing stops the auto sync and reloads the configuration', async () => {
    const agent = new FakeAgent().on('unpair_device', null).on('get_device_config', { ...paired, isRegistered: false });
    useCloudStore.setState({ config: paired, syncInterval: 1 });
    await useCloudStore.getState().unpairDevice();
    expect(agent.names()).toEqual(['unpair_device', 'get_device_config']);
    expect(useCloudStore.getState()).toMatchObject({ syncInterval: null, config: { isRegistered: false } });
  });

  it('pushParentPin answers false when the push fails', async () => {
    new FakeAgent().fail('push_cloud_parent_pin', 'parent_auth_required');
    await expect(useCloudStore.getState().pushParentPin('123456')).resolves.toBe(false);
    expect(vi.mocked(console.warn)).toHaveBeenCalled();
  });
});
