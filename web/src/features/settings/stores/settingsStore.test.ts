import { describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from './settingsStore';
import { FakeAgent } from '@/test/fakeAgent';
import { settingsRecord } from '@/test/records';

const settingsReply = settingsRecord({ dailyLimitMinutes: 90, language: 'en', autoStart: false, onboardingCompleted: true });

describe('loadSettings', () => {
  it('retries after 300 and 800 ms and ends loaded when the third attempt answers', async () => {
    vi.useFakeTimers();
    let attempts = 0;
    const agent = new FakeAgent()
      .on('get_settings', () => {
        attempts += 1;
        if (attempts < 3) throw 'Database error: busy';
        return settingsReply;
      })
      .on('get_weekly_schedule', [{ dayOfWeek: 1, limitMinutes: 60, enabled: true }])
      .on('is_autostart_enabled', false);

    const done = useSettingsStore.getState().loadSettings();
    await vi.advanceTimersByTimeAsync(299);
    expect(attempts).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempts).toBe(2);
    await vi.advanceTimersByTimeAsync(799);
    expect(attempts).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    await done;

    const state = useSettingsStore.getState();
    expect(attempts).toBe(3);
    expect(state).toMatchObject({ settingsLoaded: true, error: null, isLoading: false });
    expect(state.settings).toMatchObject({ dailyLimitMinutes: 90, language: 'en', warningMinutes: 10 });
    await vi.runAllTimersAsync();
    expect(useSettingsStore.getState().weeklySchedule).toHaveLength(1);
    expect(agent.callsOf('set_autostart')).toEqual([]);
  });

  it('gives up after four failures with the last error and keeps the defaults', async () => {
    vi.useFakeTimers();
    let attempts = 0;
    new FakeAgent().on('get_settings', () => {
      attempts += 1;
      throw `fail ${attempts}`;
    });
    const done = useSettingsStore.getState().loadSettings();
    await vi.advanceTimersByTimeAsync(2600);
    await done;
    const state = useSettingsStore.getState();
    expect(attempts).toBe(4);
    expect(state).toMatchObject({ settingsLoaded: false, error: 'fail 4', isLoading: false });
    expect(state.settings.dailyLimitMinutes).toBe(120);
  });

  it('registers the login item when the record wants it and the system does not have it', async () => {
    const agent = new FakeAgent()
      .on('get_settings', settingsRecord({ ...settingsReply, autoStart: true }))
      .on('get_weekly_schedule', [])
      .on('is_autostart_enabled', false)
      .on('set_autostart', null);
    await useSettingsStore.getState().loadSettings();
    await vi.waitFor(() => expect(agent.callsOf('set_autostart')).toEqual([{ enable: true }]));
  });
});

describe('updateSettings', () => {
  it.each([
    [{ autoStart: false }, [{ enable: false }]],
    [{ autoStart: true, language: 'en' }, [{ enable: true }]],
    [{ language: 'en' }, []],
  ])('with %j syncs the login item as %j', async (partial, autostartCalls) => {
    const agent = new FakeAgent().on('update_settings', null).on('set_autostart', null);
    await useSettingsStore.getState().updateSettings(partial);
    expect(agent.callsOf('update_settings')).toEqual([{ settings: partial }]);
    expect(agent.callsOf('set_autostart')).toEqual(autostartCalls);
    expect(useSettingsStore.getState().settings).toMatchObject(partial);
  });

  it('keeps a member sent as null, as the agent does, and takes the others', async () => {
    useSettingsStore.setState({ settings: settingsRecord({ autoLoginProfileId: 'p1', dailyLimitMinutes: 90 }) });
    new FakeAgent().on('update_settings', null);
    await useSettingsStore.getState().updateSettings({ autoLoginProfileId: null, dailyLimitMinutes: 45 });
    expect(useSettingsStore.getState().settings).toMatchObject({ autoLoginProfileId: 'p1', dailyLimitMinutes: 45 });
  });

  it('keeps the old values, stores the error and passes the failure on', async () => {
    new FakeAgent().fail('update_settings', 'Database error: disk full');
    await expect(useSettingsStore.getState().setLanguage('en')).rejects.toBe('Database error: disk full');
    expect(useSettingsStore.getState()).toMatchObject({ error: 'Database error: disk full', isLoading: false });
    expect(useSettingsStore.getState().settings.language).toBe('tr');
  });
});
