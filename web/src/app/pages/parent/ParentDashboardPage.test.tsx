import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { renderApp, setUpDevice, worldAgent, ada, expectPath, type World } from '@/test/appHarness';
import { t } from '@/i18n';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { toast } from '@/lib/toast';
import type { LocalProfile } from '@/lib/agentRecords';
import { FORM_FIELDS, followStore, pickForm } from '@/features/settings/settingsForm';
import { DEFAULT_SETTINGS } from '@/features/settings/stores/settingsStore';
import { countdownMinutes } from '@/features/settings/components/ExpiryCard';
import { childRequest, cloudChanged, dailyState, syncResult } from '@/test/records';
import type { SettingsRecord } from '@/lib/agentRecords';

const bo: LocalProfile = { ...ada, id: 'p2', name: 'Bo' };
const literal = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** An agent that keeps the settings it is given, clamping the daily limit as a store might. */
function dashboardAgent(world: World, stored: Partial<SettingsRecord> = {}) {
  let settings: SettingsRecord = { ...DEFAULT_SETTINGS, ...setUpDevice.settings, ...stored };
  const agent = worldAgent(world)
    .on('get_settings', () => settings)
    .on('update_settings', ({ settings: changed }: Record<string, unknown>) => {
      const next = { ...(changed as Record<string, unknown>) };
      delete next.weeklySchedule;
      if (typeof next.dailyLimitMinutes === 'number') next.dailyLimitMinutes = Math.min(next.dailyLimitMinutes, 720);
      settings = { ...settings, ...next };
      return null;
    })
    .on('stop_timer', null)
    .on('get_pending_requests', [])
    .on('is_os_user_admin', false)
    .on('check_for_update', null);
  act(() => useAuthStore.setState({ isParentMode: true }));
  return {
    agent,
    setStored(patch: Record<string, unknown>) {
      settings = { ...settings, ...patch };
    },
  };
}

const limitInput = () => screen.getByLabelText(t('parent.timeSettings.dailyLimit')) as HTMLInputElement;
const warningInput = () => screen.getByLabelText(t('parent.notifications.warningTime')) as HTMLInputElement;
const typeInto = (input: HTMLInputElement, value: string) => {
  fireEvent.focus(input);
  fireEvent.change(input, { target: { value } });
  fireEvent.blur(input);
};

describe('settings form', () => {
  it('takes new stored values only into fields the parent has not edited', () => {
    const snapshot = pickForm({ ...DEFAULT_SETTINGS });
    const form = { ...snapshot, dailyLimitMinutes: 90 };
    const stored = { ...snapshot, warningMinutes: 15, dailyLimitMinutes: 150 };
    expect(followStore(form, snapshot, stored)).toEqual({ ...snapshot, dailyLimitMinutes: 90, warningMinutes: 15 });
    expect(followStore(form, null, stored)).toEqual(stored);
    expect(FORM_FIELDS).toHaveLength(14);
  });

  it.each([
    ['7 dk', 7],
    ['12', 12],
    ['', 5],
    ['dk', 5],
  ])('the countdown text %j reads %d', (text, minutes) => {
    expect(countdownMinutes(text)).toBe(minutes);
  });
});

describe('parent dashboard', () => {
  it('with no profile active selects the first, logs it in without a sync, and stops the timer', async () => {
    // A paired device, whose login would sync unless told not to.
    const { agent } = dashboardAgent({ ...setUpDevice, registered: true, activeProfile: null, profiles: [ada, bo], day: { remainingMinutes: 0, usedMinutes: 150 } });
    agent.on('sync_with_cloud', syncResult({ success: true, settingsUpdated: false, scheduleEntries: 0, timeAdded: 0, error: null }));
    act(() => useCloudStore.setState({ config: { isRegistered: true } as never }));
    renderApp('/parent');
    await waitFor(() => expect(agent.callsOf('login_profile')).toEqual([{ profileId: 'p1' }]));
    expect(agent.names()).toContain('stop_timer');
    expect(agent.names()).not.toContain('sync_with_cloud');
    await waitFor(() => expect(screen.getByTestId('profile-p1').getAttribute('aria-pressed')).toBe('true'));
    // 150 used of 120 allowed: the agent's figures, 30 minutes over.
    await waitFor(() => expect(screen.getByTestId('overtime').textContent).toContain(`30 ${t('common.minutes')}`));
  });

  it('an edit survives a reload of the settings from elsewhere, while untouched fields follow', async () => {
    const { agent, setStored } = dashboardAgent(setUpDevice);
    renderApp('/parent');
    await waitFor(() => expect(limitInput().value).toBe('120'));
    typeInto(limitInput(), '200');
    setStored({ warningMinutes: 25, dailyLimitMinutes: 60 });
    act(() => agent.emit('cloud-changed', cloudChanged(['settings'])));
    await waitFor(() => expect(warningInput().value).toBe('25'));
    expect(limitInput().value).toBe('200');
  });

  it('saves the form and the schedule together and then shows what the agent stored', async () => {
    const { agent } = dashboardAgent(setUpDevice);
    renderApp('/parent');
    await waitFor(() => expect(limitInput().value).toBe('120'));
    typeInto(limitInput(), '1440');
    expect(limitInput().value).toBe('1440');
    fireEvent.click(screen.getByTestId('save-bottom'));
    await waitFor(() => expect(limitInput().value).toBe('720'));
    const sent = agent.callsOf('update_settings').at(-1)!.settings as Record<string, unknown>;
    expect(Object.keys(sent).sort()).toEqual([...FORM_FIELDS, 'weeklySchedule'].sort());
    expect(sent.dailyLimitMinutes).toBe(1440);
  });

  it("after a save the day's figures are the agent's new ones", async () => {
    const { agent } = dashboardAgent({ ...setUpDevice, day: { remainingMinutes: 120, usedMinutes: 0 } });
    renderApp('/parent');
    await waitFor(() => expect(screen.getByTestId('countdown').textContent).toBe('02:00:00'));
    agent.on('get_daily_state', dailyState({ date: '2024-05-06', remainingMinutes: 2, usedMinutes: 0, isActive: false }));
    agent.on('get_today_limit_minutes', 2);
    typeInto(limitInput(), '2');
    fireEvent.click(screen.getByTestId('save-bottom'));
    await waitFor(() => expect(screen.getByTestId('countdown').textContent).toBe('02:00'));
  });

  it('a failed save words the refusal, never shows the agent\'s own text, and keeps the edit', async () => {
    const error = vi.spyOn(toast, 'error');
    const { agent } = dashboardAgent(setUpDevice);
    renderApp('/parent');
    await waitFor(() => expect(limitInput().value).toBe('120'));
    typeInto(limitInput(), '90');
    for (const [refusal, words] of [
      ['Database error: database is locked', t('errors.generic')],
      ['profile_name_taken', t('errors.profileNameTaken')],
    ]) {
      agent.fail('update_settings', refusal);
      fireEvent.click(screen.getByTestId('save-top'));
      await waitFor(() => expect(error).toHaveBeenLastCalledWith(words));
    }
    expect(limitInput().value).toBe('90');
  });

  it('one minute reads in the singular: the warning time and the countdown before a log-out', async () => {
    dashboardAgent(setUpDevice, { language: 'en', warningMinutes: 1, timeExpiredAction: 'logout', timeExpiredCountdownMinutes: 1 });
    renderApp('/parent');
    expect(await screen.findByText('Warning time: 1 minute')).toBeTruthy();
    expect(await screen.findByText(`${t('parent.actions.countdownTime', { lng: 'en' })}: 1 minute`)).toBeTruthy();
  });

  it('switches other than the language wait for Save; the language applies at once', async () => {
    const { agent } = dashboardAgent(setUpDevice);
    renderApp('/parent');
    await waitFor(() => expect(limitInput().value).toBe('120'));
    fireEvent.click(screen.getByLabelText(t('settings.display.hiddenMode')));
    expect(agent.callsOf('update_settings')).toEqual([]);
    fireEvent.mouseDown(screen.getByText('Türkçe'));
    fireEvent.click(await screen.findByText('English'));
    await waitFor(() => expect(agent.callsOf('update_settings')).toEqual([{ settings: { language: 'en' } }]));
    await screen.findByText('Parent Dashboard');
  });

  it('leaving the page discards unsaved edits: the same profile, another page and back', async () => {
    const { agent } = dashboardAgent(setUpDevice);
    agent.on('get_current_foreground_app', null).on('get_pending_activity_count', 0).on('list_installed_apps', []);
    agent.on('check_macos_accessibility_permission', { trusted: true });
    renderApp('/parent');
    await waitFor(() => expect(limitInput().value).toBe('120'));
    typeInto(limitInput(), '45');
    fireEvent.click(screen.getByText(t('common.open')));
    await expectPath('/parent/activity');
    fireEvent.click(screen.getByLabelText('back'));
    await expectPath('/parent');
    await waitFor(() => expect(limitInput().value).toBe('120'));
    expect(agent.callsOf('update_settings')).toEqual([]);
  });

  it('a profile that became active while the parent was away is the one the card, the form and Save follow', async () => {
    // Each profile has its own limit; the agent saves into whichever profile is active.
    const limits: Record<string, number> = { p1: 120, p2: 60 };
    let active: LocalProfile = ada;
    const savedInto: string[] = [];
    const { agent } = dashboardAgent({ ...setUpDevice, profiles: [ada, bo] });
    agent
      .on('get_active_profile', () => active)
      .on('get_settings', () => ({ ...DEFAULT_SETTINGS, ...setUpDevice.settings, dailyLimitMinutes: limits[active.id] }))
      .on('login_profile', ({ profileId }: Record<string, unknown>) => {
        active = profileId === 'p2' ? bo : ada;
        return true;
      })
      .on('update_settings', ({ settings }: Record<string, unknown>) => {
        savedInto.push(active.id);
        limits[active.id] = (settings as { dailyLimitMinutes: number }).dailyLimitMinutes;
        return null;
      });
    renderApp('/parent');
    await waitFor(() => expect(limitInput().value).toBe('120'));
    typeInto(limitInput(), '45');
    fireEvent.click(screen.getByText(t('common.open')));
    await expectPath('/parent/activity');
    // Another profile becomes active while the parent is elsewhere (a pairing does this).
    active = bo;
    act(() => useAuthStore.setState({ activeProfile: bo }));
    fireEvent.click(screen.getByLabelText('back'));
    await expectPath('/parent');
    await waitFor(() => expect(limitInput().value).toBe('60'));
    expect(screen.getByText(new RegExp(`${t('profile.editingSettings')}: Bo`))).toBeTruthy();
    typeInto(limitInput(), '75');
    fireEvent.click(screen.getByTestId('save-bottom'));
    await waitFor(() => expect(savedInto).toEqual(['p2']));
    expect(limits).toEqual({ p1: 120, p2: 75 });
  });

  it('a profile that becomes active while the page is open is the one shown and saved', async () => {
    const { agent } = dashboardAgent({ ...setUpDevice, profiles: [ada, bo] });
    renderApp('/parent');
    await waitFor(() => expect(screen.getByTestId('profile-p1').getAttribute('aria-pressed')).toBe('true'));
    agent.on('get_active_profile', bo);
    act(() => useAuthStore.setState({ activeProfile: bo }));
    await waitFor(() => expect(screen.getByTestId('profile-p2').getAttribute('aria-pressed')).toBe('true'));
    await waitFor(() => expect(limitInput()).toBeTruthy());
    fireEvent.click(screen.getByTestId('save-bottom'));
    await waitFor(() => expect(agent.callsOf('update_settings')).toHaveLength(1));
    // Bo was already active: nothing logs Ada back in before the save.
    expect(agent.callsOf('login_profile')).toEqual([]);
  });

  it('selecting another profile discards unsaved edits', async () => {
    dashboardAgent({ ...setUpDevice, profiles: [ada, bo] });
    renderApp('/parent');
    await waitFor(() => expect(limitInput().value).toBe('120'));
    typeInto(limitInput(), '45');
    fireEvent.click(screen.getByTestId('profile-p2'));
    await waitFor(() => expect(limitInput().value).toBe('120'));
  });

  it('the create-profile dialog refuses a blank name, sends a trimmed one and words a refusal', async () => {
    const error = vi.spyOn(toast, 'error');
    const { agent } = dashboardAgent(setUpDevice);
    agent.on('create_profile', ({ name }: Record<string, unknown>) => {
      if (name === 'Ada') throw 'profile_name_taken';
      return 'p9';
    });
    agent.on('sync_with_cloud', syncResult({ success: false, error: 'Not registered' }));
    renderApp('/parent');
    await waitFor(() => expect(limitInput().value).toBe('120'));
    const submit = async (name: string) => {
      fireEvent.change(screen.getByTestId('profile-name'), { target: { value: name } });
      fireEvent.click(document.querySelector<HTMLButtonElement>('.ant-modal-footer .ant-btn-primary')!);
    };
    fireEvent.click(screen.getByText(t('common.add')).closest('button')!);
    await submit('   ');
    expect(await screen.findByText(t('validation.required'))).toBeTruthy();
    await submit(' Ada ');
    await waitFor(() => expect(error).toHaveBeenCalledWith(t('errors.profileNameTaken')));
    await submit(' Cem ');
    await waitFor(() => expect(agent.callsOf('create_profile')).toEqual([{ name: 'Ada' }, { name: 'Cem' }]));
  });

  it('a profile added keeps every tile where it was, a delete names its child, and the card says a choice logs in', async () => {
    const zed: LocalProfile = { ...ada, id: 'p3', name: 'Zed' };
    let profiles = [bo, zed];
    const { agent } = dashboardAgent({ ...setUpDevice, activeProfile: bo, profiles });
    agent
      .on('get_profiles', () => profiles)
      .on('create_profile', ({ name }: Record<string, unknown>) => {
        // The agent lists by name: the new "Ada" comes first.
        profiles = [{ ...ada, id: 'p9', name: String(name) }, bo, zed];
        return 'p9';
      })
      .on('sync_with_cloud', syncResult({ success: false, error: 'Not registered' }));
    renderApp('/parent');
    const tiles = () => Array.from(document.querySelectorAll('[data-testid^="profile-p"]'), (tile) => tile.getAttribute('data-testid'));
    await waitFor(() => expect(tiles()).toEqual(['profile-p2', 'profile-p3']));
    expect(screen.getByText(new RegExp(literal(t('profile.selectLogsIn'))))).toBeTruthy();
    fireEvent.click(screen.getByText(t('common.add')).closest('button')!);
    fireEvent.change(screen.getByTestId('profile-name'), { target: { value: 'Ada' } });
    fireEvent.click(document.querySelector<HTMLButtonElement>('.ant-modal-footer .ant-btn-primary')!);
    await waitFor(() => expect(tiles()).toEqual(['profile-p2', 'profile-p3', 'profile-p9']));
    // The first tile's delete button is still Bo's, and its confirmation says so.
    fireEvent.click(screen.getByTestId('profile-p2').querySelector('button')!);
    expect(await screen.findByText(t('profile.deleteConfirmTitle', { name: 'Bo' }))).toBeTruthy();
  });

  it('answering a request answered elsewhere says so and drops it after the reload', async () => {
    const info = vi.spyOn(toast, 'info');
    let pending = [childRequest({ id: 7, requestedMinutes: 30, reason: 'homework', createdAt: '2024-05-06T16:05:00' })];
    const { agent } = dashboardAgent(setUpDevice);
    agent.on('get_pending_requests', () => pending).on('respond_to_request', () => {
      pending = [];
      throw 'request_already_answered';
    });
    renderApp('/parent');
    await screen.findByTestId('request-7');
    expect(screen.getByText(`${t('child.request.reasonLabel')}: homework`)).toBeTruthy();
    fireEvent.click(screen.getByText(t('parent.requests.approve')));
    await waitFor(() => expect(info).toHaveBeenCalledWith(t('parent.requests.alreadyAnswered')));
    await waitFor(() => expect(screen.queryByTestId('request-7')).toBeNull());
    expect(agent.callsOf('respond_to_request')).toEqual([{ id: 7, approved: true }]);
  });

  it('the minute inputs keep whole numbers: a typed fraction never reaches the agent', async () => {
    const { agent } = dashboardAgent({ ...setUpDevice, day: { remainingMinutes: 60, usedMinutes: 60 } });
    agent.on('set_manual_time', null);
    renderApp('/parent');
    await waitFor(() => expect(limitInput().value).toBe('120'));
    typeInto(warningInput(), '10.5');
    typeInto(limitInput(), '90.5');
    typeInto(screen.getByLabelText('minutes') as HTMLInputElement, '30.5');
    fireEvent.click(screen.getAllByText(t('parent.timeSettings.setManual')).at(-1)!.closest('button')!);
    await waitFor(() => expect(agent.callsOf('set_manual_time')).toEqual([{ minutes: 90 }]));
    fireEvent.click(screen.getByTestId('save-bottom'));
    await waitFor(() => expect(agent.callsOf('update_settings')).toHaveLength(1));
    expect(agent.callsOf('update_settings')[0].settings).toMatchObject({ warningMinutes: 10, dailyLimitMinutes: 90 });
  });

  it('sets the remaining time by hand from hours and minutes', async () => {
    const { agent } = dashboardAgent({ ...setUpDevice, day: { remainingMinutes: 60, usedMinutes: 60 } });
    agent.on('set_manual_time', null);
    renderApp('/parent');
    await waitFor(() => expect(screen.getByTestId('manual-preview').textContent).toBe(`= 1${t('format.h')} 0${t('format.m')}`));
    typeInto(screen.getByLabelText('hours') as HTMLInputElement, '');
    typeInto(screen.getByLabelText('minutes') as HTMLInputElement, '45');
    expect(screen.getByTestId('manual-preview').textContent).toBe(`= 45${t('format.m')}`);
    fireEvent.click(screen.getAllByText(t('parent.timeSettings.setManual')).at(-1)!.closest('button')!);
    await waitFor(() => expect(agent.callsOf('set_manual_time')).toEqual([{ minutes: 45 }]));
  });

  it('the weekly schedule lists Monday first, fills missing days and is sent sorted with Save', async () => {
    const { agent } = dashboardAgent(setUpDevice);
    agent.on('get_weekly_schedule', [{ dayOfWeek: 3, limitMinutes: 45, enabled: true }]);
    renderApp('/parent');
    await waitFor(() => expect(limitInput().value).toBe('120'));
    fireEvent.click(screen.getByLabelText(t('parent.timeSettings.useWeeklySchedule')));
    const days = [...screen.getByTestId('weekly-schedule').children].map((row) => row.getAttribute('data-testid'));
    expect(days).toEqual(['day-1', 'day-2', 'day-3', 'day-4', 'day-5', 'day-6', 'day-0']);
    expect(limitInput().disabled).toBe(true);
    fireEvent.click(screen.getByLabelText(t('parent.timeSettings.days.0')));
    fireEvent.click(screen.getByTestId('save-bottom'));
    await waitFor(() => expect(agent.callsOf('update_settings')).toHaveLength(1));
    const sent = agent.callsOf('update_settings')[0].settings as Record<string, unknown>;
    expect(sent.useWeeklySchedule).toBe(true);
    expect(sent.weeklySchedule).toEqual([
      { dayOfWeek: 0, limitMinutes: 120, enabled: false },
      { dayOfWeek: 3, limitMinutes: 45, enabled: true },
    ]);
  });

  it('warns about an administrator account', async () => {
    const { agent } = dashboardAgent(setUpDevice);
    agent.on('is_os_user_admin', true);
    renderApp('/parent');
    await screen.findByText(t('parent.adminAccount.title'));
  });
});
