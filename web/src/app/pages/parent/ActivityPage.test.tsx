import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { renderApp, setUpDevice, worldAgent } from '@/test/appHarness';
import { t } from '@/i18n';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { toast } from '@/lib/toast';
import type { ForegroundApp, InstalledApp } from '@/lib/agentRecords';
import { filterInstalled, shownName } from '@/features/activity/installedApps';

const app = (app_id: string, display_name: string, publisher: string | null = null): InstalledApp => ({
  app_id,
  display_name,
  publisher,
  platform: 'macos',
  exe_path: null,
  icon_url: null,
  category: null,
});

const INSTALLED = [
  app('mac:bundle:com.apple.Safari', 'Safari', 'Apple'),
  app('mac:bundle:com.apple.finder', 'Finder'),
  app('mac:bundle:org.mozilla.firefox', 'Firefox', 'Mozilla'),
  app('mac:bundle:com.valvesoftware.steam', ''),
];

function openActivity(front: ForegroundApp | null, trusted = true) {
  const agent = worldAgent(setUpDevice)
    .on('get_current_foreground_app', front)
    .on('get_pending_activity_count', 3)
    .on('check_macos_accessibility_permission', () => ({ trusted }))
    .on('request_macos_accessibility_permission', null)
    .on('list_installed_apps', INSTALLED);
  act(() => useAuthStore.setState({ isParentMode: true }));
  renderApp('/parent/activity');
  return agent;
}

describe('activity page', () => {
  it('finds installed applications by name, id or publisher, whatever the case', () => {
    expect(filterInstalled(INSTALLED, '  APPLE ').map((a) => a.display_name)).toEqual(['Safari', 'Finder']);
    expect(filterInstalled(INSTALLED, 'mozilla')).toHaveLength(1);
    expect(filterInstalled(INSTALLED, '')).toHaveLength(4);
    expect(shownName({ appId: 'x.y', displayName: '  ', platform: 'macos' })).toBe('x.y');
    expect(shownName({ appId: 'mac:bundle:org.gnome.Maps', displayName: '', platform: 'macos' })).toBe('org.gnome.Maps');
    expect(shownName({ appId: 'win:exe:game.exe', displayName: '', platform: 'macos' })).toBe('game.exe');
    expect(shownName({ appId: 'mac:bundle:', displayName: '', platform: 'macos' })).toBe('mac:bundle:');
  });

  it('shows the application in front, follows the agent when it changes, and kills it', async () => {
    const success = vi.spyOn(toast, 'success');
    const agent = openActivity({ appId: 'mac:bundle:org.mozilla.firefox', displayName: 'Firefox', platform: 'macos' }).on('kill_app', {
      killed_pids: [4242],
      matched_but_failed: [],
    });
    const card = await screen.findByTestId('current-app');
    expect(within(card).getByText('Firefox')).toBeTruthy();
    // Where a name exists, no id of the agent's reaches the parent.
    expect(within(card).queryByText(/mac:bundle:/)).toBeNull();
    // The wire value stays "macos"; the parent reads what this computer is.
    expect(within(card).getByText('Linux')).toBeTruthy();
    await screen.findByText(t('parent.activity.pendingQueue', { count: 3 }));
    fireEvent.click(within(card).getByText(t('parent.activity.kill')));
    await waitFor(() => expect(success).toHaveBeenCalledWith(t('parent.activity.killed', { name: 'Firefox' })));
    expect(agent.callsOf('kill_app')).toEqual([{ spec: { app_id: 'mac:bundle:org.mozilla.firefox' } }]);

    act(() => agent.emit('foreground-app-changed', { appId: 'mac:bundle:com.holvanta.agent', displayName: 'Holvanta', platform: 'macos' }));
    await waitFor(() => expect(within(screen.getByTestId('current-app')).getByText('Holvanta')).toBeTruthy());
    expect(within(screen.getByTestId('current-app')).queryByText(t('parent.activity.kill'))).toBeNull();
  });

  it('an application that is not running is said to be so, one that would not end could not be closed, a failure is worded', async () => {
    const info = vi.spyOn(toast, 'info');
    const warning = vi.spyOn(toast, 'warning');
    const error = vi.spyOn(toast, 'error');
    const agent = openActivity(null).on('kill_app', { killed_pids: [], matched_but_failed: [] });
    await screen.findByText(t('parent.activity.none'));
    await screen.findByText('Safari');
    fireEvent.click(screen.getByLabelText(`${t('parent.activity.kill')} Safari`));
    await waitFor(() => expect(info).toHaveBeenCalledWith(t('parent.activity.notRunning', { name: 'Safari' })));
    expect(warning).not.toHaveBeenCalled();
    agent.on('kill_app', { killed_pids: [], matched_but_failed: [4242] });
    fireEvent.click(screen.getByLabelText(`${t('parent.activity.kill')} Finder`));
    await waitFor(() => expect(warning).toHaveBeenCalledWith(t('parent.activity.killFailed')));
    agent.fail('kill_app', 'Permission denied');
    fireEvent.click(screen.getByLabelText(`${t('parent.activity.kill')} Firefox`));
    await waitFor(() => expect(error).toHaveBeenCalledWith(t('errors.generic')));
  });

  it('lists the installed applications on opening, counts them on Refresh and searches them', async () => {
    const success = vi.spyOn(toast, 'success');
    const agent = openActivity(null);
    await screen.findByText('Safari');
    expect(success).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText(t('parent.activity.refreshInstalled')));
    await waitFor(() => expect(success).toHaveBeenCalledWith(t('parent.activity.installedRefreshed', { count: 4 })));
    expect(agent.callsOf('list_installed_apps')).toHaveLength(2);
    // An application without a name shows the readable part of its id, once, and no id of the agent's.
    expect(screen.getAllByText('com.valvesoftware.steam')).toHaveLength(1);
    expect(screen.queryByText(/mac:bundle:/)).toBeNull();
    fireEvent.change(screen.getByPlaceholderText(t('common.search')), { target: { value: 'apple' } });
    await waitFor(() => expect(screen.queryByText('Firefox')).toBeNull());
    expect(screen.getByText('Safari')).toBeTruthy();
    expect(screen.getByText('Finder')).toBeTruthy();
  });

  it('asks for the accessibility permission when it is missing and checks again when the window comes back', async () => {
    let trusted = false;
    const agent = openActivity(null).on('check_macos_accessibility_permission', () => ({ trusted }));
    await screen.findByTestId('accessibility-notice');
    fireEvent.click(screen.getByText(t('parent.activity.macosAccessibility.grant')));
    await waitFor(() => expect(agent.callsOf('request_macos_accessibility_permission')).toHaveLength(1));
    trusted = true;
    act(() => void window.dispatchEvent(new Event('focus')));
    await waitFor(() => expect(screen.queryByTestId('accessibility-notice')).toBeNull());
  });
});
