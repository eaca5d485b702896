import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { renderApp, settle, setUpDevice, worldAgent, ada, type World } from '@/test/appHarness';
import { t } from '@/i18n';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { toast } from '@/lib/toast';
import { lastSyncText } from '@/features/cloud/components/ConnectedCard';
import { deviceConfig, pairingResult, syncResult } from '@/test/records';

const codeBox = () => screen.getByTestId('pairing-code') as HTMLInputElement;
const pairButton = () => screen.getByText(t('cloud.pairing.pair')).closest('button')!;
const okSync = syncResult();

/** An agent whose pairing state follows pair_device and unpair_device. */
function cloudAgent(world: World, registered: boolean) {
  let config = deviceConfig({ isRegistered: registered, deviceId: registered ? 'a1b2c3d4e5f6' : null });
  const agent = worldAgent(world)
    .on('get_device_config', () => config)
    .on('pair_device', ({ request }) => {
      if (request.code !== 'ABC123') return pairingResult({ success: false, error: 'Invalid pairing code' });
      config = deviceConfig({ isRegistered: true, deviceId: 'a1b2c3d4e5f6' });
      return pairingResult({ success: true, deviceId: 'a1b2c3d4e5f6', familyId: 'f1' });
    })
    .on('unpair_device', () => {
      config = deviceConfig();
      return null;
    })
    .on('sync_with_cloud', () => {
      config = { ...config, lastSyncAt: '2024-05-06T10:15:00Z' };
      return okSync;
    });
  act(() => useAuthStore.setState({ isParentMode: true }));
  renderApp('/parent/cloud');
  return agent;
}

describe('cloud page', () => {
  it('pairs with the code upper-cased, logs the first profile in and shows the connection', async () => {
    const agent = cloudAgent(setUpDevice, false);
    await screen.findByText(t('cloud.pairing.title'));
    fireEvent.change(codeBox(), { target: { value: 'abc123xyz' } });
    expect(codeBox().value).toBe('ABC123XY');
    fireEvent.change(codeBox(), { target: { value: 'abc123' } });
    expect(codeBox().value).toBe('ABC123');
    fireEvent.click(pairButton());
    await waitFor(() => expect(screen.getByTestId('cloud-state').textContent).toBe(t('cloud.connected')));
    expect((agent.callsOf('pair_device')[0].request as { code: string }).code).toBe('ABC123');
    expect(agent.callsOf('login_profile')).toContainEqual({ profileId: ada.id });
    expect(agent.callsOf('request_sync')).toEqual([{ all: true }]);
    expect(screen.getByTestId('device-id').textContent).toBe('a1b2c3d4...');
    await waitFor(() => expect(screen.getByTestId('last-sync').textContent).not.toBe(t('cloud.status.never')));
  });

  it('a short code cannot be sent, and Enter says why', async () => {
    const error = vi.spyOn(toast, 'error');
    const agent = cloudAgent(setUpDevice, false);
    await screen.findByText(t('cloud.pairing.title'));
    fireEvent.change(codeBox(), { target: { value: 'abc12' } });
    expect(pairButton().disabled).toBe(true);
    fireEvent.keyDown(codeBox(), { key: 'Enter', keyCode: 13 });
    expect(error).toHaveBeenCalledWith(t('cloud.pairing.invalidCode'));
    expect(agent.callsOf('pair_device')).toEqual([]);
  });

  it('a refused code is worded from the language texts in a toast and under the button', async () => {
    const error = vi.spyOn(toast, 'error');
    cloudAgent(setUpDevice, false);
    await screen.findByText(t('cloud.pairing.title'));
    fireEvent.change(codeBox(), { target: { value: 'ZZZ999' } });
    fireEvent.click(pairButton());
    await waitFor(() => expect(screen.getByTestId('cloud-error').textContent).toBe(t('cloud.pairing.invalidCode')));
    expect(error).toHaveBeenCalledWith(t('cloud.pairing.invalidCode'));
  });

  it('a build without a backend says so in the interface language and never tries to pair', async () => {
    vi.stubEnv('VITE_BACKEND_URL', '');
    const agent = cloudAgent(setUpDevice, false);
    expect((await screen.findByTestId('no-backend')).textContent).toBe(t('cloud.pairing.noBackend'));
    fireEvent.change(codeBox(), { target: { value: 'ABC123' } });
    expect(pairButton().disabled).toBe(true);
    fireEvent.keyDown(codeBox(), { key: 'Enter', keyCode: 13 });
    await settle();
    expect(agent.callsOf('pair_device')).toEqual([]);
  });

  it('a family without child profiles logs nobody in and warns', async () => {
    const warning = vi.spyOn(toast, 'warning');
    const agent = cloudAgent({ ...setUpDevice, profiles: [] }, false);
    await screen.findByText(t('cloud.pairing.title'));
    fireEvent.change(codeBox(), { target: { value: 'ABC123' } });
    fireEvent.click(pairButton());
    await waitFor(() => expect(warning).toHaveBeenCalledWith(t('profile.noProfiles')));
    expect(agent.callsOf('login_profile')).toEqual([]);
  });

  it('syncs on demand, and disconnects only after the confirmation', async () => {
    const success = vi.spyOn(toast, 'success');
    const agent = cloudAgent(setUpDevice, true);
    await waitFor(() => expect(screen.getByTestId('last-sync').textContent).toBe(t('cloud.status.never')));
    fireEvent.click(screen.getByText(t('cloud.status.syncNow')));
    await waitFor(() => expect(success).toHaveBeenCalledWith(t('cloud.status.syncSuccess')));
    fireEvent.click(screen.getAllByText(t('cloud.status.disconnect')).at(-1)!.closest('button')!);
    fireEvent.click(await screen.findByText(t('common.confirm')));
    await waitFor(() => expect(screen.getByTestId('cloud-state').textContent).toBe(t('cloud.notConnected')));
    expect(agent.callsOf('unpair_device')).toHaveLength(1);
    expect(success).toHaveBeenCalledWith(t('common.success'));
  });

  it('a failed disconnect keeps the confirmation open', async () => {
    const error = vi.spyOn(toast, 'error');
    const agent = cloudAgent(setUpDevice, true);
    agent.fail('unpair_device', 'database is locked');
    fireEvent.click((await screen.findAllByText(t('cloud.status.disconnect'))).at(-1)!.closest('button')!);
    fireEvent.click(await screen.findByText(t('common.confirm')));
    await waitFor(() => expect(error).toHaveBeenCalledWith(t('errors.generic')));
    expect(screen.getByText(t('cloud.status.disconnectConfirm'))).toBeTruthy();
    expect(screen.getByTestId('cloud-state').textContent).toBe(t('cloud.connected'));
  });

  it('reads the last sync only when it is a date', () => {
    expect(lastSyncText(null)).toBeNull();
    expect(lastSyncText('not a date')).toBeNull();
    expect(lastSyncText('2024-05-06T10:15:00Z')).toBe(new Date('2024-05-06T10:15:00Z').toLocaleString());
  });
});
