import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { expectPath, renderApp, setUpDevice, worldAgent } from '@/test/appHarness';
import { i18n, t } from '@/i18n';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { DEFAULT_SETTINGS } from '@/features/settings/stores/settingsStore';
import { toast } from '@/lib/toast';
import { accountDate } from './AccountCard';
import type { SettingsRecord } from '@/lib/agentRecords';

function openSettings(account: (agent: ReturnType<typeof worldAgent>) => void) {
  let settings: SettingsRecord = { ...DEFAULT_SETTINGS, ...setUpDevice.settings, uninstallProtectionEnabled: true };
  const agent = worldAgent(setUpDevice)
    .on('get_settings', () => settings)
    .on('update_settings', ({ settings: changed }: Record<string, unknown>) => {
      settings = { ...settings, ...(changed as Record<string, unknown>) };
      return null;
    })
    .on('check_for_update', null);
  account(agent);
  act(() => useAuthStore.setState({ isParentMode: true }));
  renderApp('/parent/settings');
  return agent;
}

const protection = () => screen.getByLabelText(t('settings.security.uninstallProtection'));

describe('parent settings page', () => {
  it('shows the family account; a parent without a name shows the address alone, a family without one "-"', async () => {
    openSettings((agent) =>
      agent.on('get_account_info', {
        family: { name: null },
        parents: [{ name: null, email: 'mum@example.org' }, { name: 'Dad', email: null }],
        children_count: 2,
        device: { name: 'Study Mac', child_name: 'Ada', paired_at: '2024-05-12T09:00:00Z' },
      }),
    );
    await screen.findByTestId('account');
    expect(screen.getByText('-')).toBeTruthy();
    expect(screen.getByText('mum@example.org')).toBeTruthy();
    expect(screen.getByText('Dad')).toBeTruthy();
    expect(screen.getByText(`${t('settings.account.activeChild')}: Ada · ${t('settings.account.pairedAt')}: 12 Mayıs 2024`)).toBeTruthy();
  });

  it.each([
    ['not_registered', false],
    ['Device not found', false],
    ['Network unavailable', true],
  ])('an account read failing with %j offers a retry: %s', async (text, retry) => {
    const agent = openSettings((a) => a.fail('get_account_info', text));
    await screen.findByText(t(retry ? 'settings.account.loadFailed' : 'settings.account.notPaired'));
    expect(screen.queryByText(t('settings.account.retry')) !== null).toBe(retry);
    if (retry) {
      agent.on('get_account_info', { family: { name: 'Yılmaz' }, parents: [], children_count: 1, device: null });
      fireEvent.click(screen.getByText(t('settings.account.retry')));
      await screen.findByText('Yılmaz');
    }
  });

  it('saves uninstall protection at once, and a failed save keeps the stored value', async () => {
    const error = vi.spyOn(toast, 'error');
    const agent = openSettings((a) => a.fail('get_account_info', 'not_registered'));
    await waitFor(() => expect(protection().getAttribute('aria-checked')).toBe('true'));
    fireEvent.click(protection());
    await waitFor(() => expect(agent.callsOf('update_settings')).toEqual([{ settings: { uninstallProtectionEnabled: false } }]));
    await waitFor(() => expect(protection().getAttribute('aria-checked')).toBe('false'));
    agent.fail('update_settings', 'database is locked');
    fireEvent.click(protection());
    await waitFor(() => expect(error).toHaveBeenCalledWith(t('errors.generic')));
    expect(protection().getAttribute('aria-checked')).toBe('false');
  });

  it('says the application is up to date with the running version, and offers an install when one is found', async () => {
    const agent = openSettings((a) => a.fail('get_account_info', 'not_registered'));
    await screen.findByText(`Uygulama güncel. (${__APP_VERSION__})`);
    expect(screen.getByTestId('version').textContent).toBe(__APP_VERSION__);
    agent.on('check_for_update', { version: '9.0.0', currentVersion: __APP_VERSION__, body: '', date: null });
    fireEvent.click(screen.getByText(t('updater.check')));
    await screen.findByText(t('settings.app.updateDescAvailable', { version: '9.0.0' }));
    expect(screen.getByText(t('updater.updateNow'))).toBeTruthy();
  });

  it('a build whose updates are not published says so instead of an unreachable server', async () => {
    openSettings((agent) => agent.on('get_account_info', null).fail('check_for_update', 'updates_not_configured'));
    expect(await screen.findByText(t('updater.notConfigured'))).toBeTruthy();
    expect(screen.queryByText(t('updater.checkFailed'))).toBeNull();
  });

  it('each check the parent asks for answers, also when its answer is the same as before', async () => {
    const success = vi.spyOn(toast, 'success');
    const error = vi.spyOn(toast, 'error');
    const agent = openSettings((a) => a.on('get_account_info', null));
    await screen.findByText(`Uygulama güncel. (${__APP_VERSION__})`);
    for (const times of [1, 2]) {
      fireEvent.click(screen.getByText(t('updater.check')));
      await waitFor(() => expect(success).toHaveBeenCalledTimes(times));
    }
    expect(success).toHaveBeenLastCalledWith(`${t('settings.app.updateDescUpToDate')} (${__APP_VERSION__})`);
    agent.fail('check_for_update', 'HTTP request failed: timed out');
    fireEvent.click(screen.getByText(t('updater.check')));
    await waitFor(() => expect(error).toHaveBeenCalledWith(t('updater.checkFailed')));
  });

  it('Change PIN and then Back returns to the settings, still in parent mode', async () => {
    openSettings((agent) => agent.on('get_account_info', null).on('get_secret_question', 'pet'));
    fireEvent.click((await screen.findByText(t('settings.security.changePin'))).closest('.setting-row')!.querySelector('button')!);
    await expectPath('/pin-recovery');
    fireEvent.click(screen.getByText(t('common.back')).closest('button')!);
    await expectPath('/parent/settings');
    expect(useAuthStore.getState().isParentMode).toBe(true);
  });

  it('writes account dates in the interface language', () => {
    expect(accountDate('2024-05-12T09:00:00Z', 'en')).toBe('May 12, 2024');
    expect(accountDate(null, 'tr')).toBe('-');
    expect(accountDate('garbage', i18n.language)).toBe('-');
  });
});
