import { describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { ada, expectPath, renderApp, worldAgent } from '@/test/appHarness';
import { t } from '@/i18n';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { deviceConfig, pairingResult, settingsRecord, syncResult } from '@/test/records';

const button = (key: string) => screen.getByText(t(key)).closest('button')!;
const can = { ...ada, id: 'p2', name: 'Can' };

async function openPairing() {
  renderApp('/onboarding');
  fireEvent.click(await screen.findByText(t('onboarding.alreadyHaveAccount')));
  return screen.findByTestId('pairing-code');
}

describe('onboarding', () => {
  it('the code is held upper-cased, at most 8 long; the pair button waits for 6 and Enter with 5 is refused', async () => {
    const agent = worldAgent();
    const input = (await openPairing()) as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'abc12' } });
    expect(input.value).toBe('ABC12');
    expect(button('cloud.pairing.pair').disabled).toBe(true);
    fireEvent.keyDown(input, { key: 'Enter', code: 'Enter', keyCode: 13 });
    expect(await screen.findByText(t('cloud.pairing.invalidCode'))).toBeTruthy();
    fireEvent.change(input, { target: { value: 'abc123' } });
    expect(button('cloud.pairing.pair').disabled).toBe(false);
    expect(input.maxLength).toBe(8);
    expect(agent.names()).not.toContain('pair_device');
  });

  it.each([
    [pairingResult({ success: false, error: 'Invalid pairing code' }), t('cloud.pairing.invalidCode')],
    [pairingResult({ success: false, error: 'Invalid backend URL: no scheme' }), t('cloud.pairing.error')],
    [pairingResult({ success: false, error: null }), t('cloud.pairing.error')],
  ])('a refused pairing %j shows %j and keeps the code', async (reply, shown) => {
    worldAgent().on('pair_device', reply);
    const input = (await openPairing()) as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'abc123' } });
    fireEvent.click(button('cloud.pairing.pair'));
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(input.value).toBe('ABC123');
  });

  it('a build without a backend says so on the pairing step and sends nothing', async () => {
    vi.stubEnv('VITE_BACKEND_PUBLISHABLE_KEY', '');
    const agent = worldAgent();
    const input = (await openPairing()) as HTMLInputElement;
    expect(screen.getByTestId('no-backend').textContent).toBe(t('cloud.pairing.noBackend'));
    fireEvent.change(input, { target: { value: 'abc123' } });
    expect(button('cloud.pairing.pair').disabled).toBe(true);
    fireEvent.keyDown(input, { key: 'Enter', code: 'Enter', keyCode: 13 });
    expect(agent.names()).not.toContain('pair_device');
  });

  it('pairing into a family of two without a named profile logs the first in and completes onboarding', async () => {
    let settings = settingsRecord({ onboardingCompleted: false });
    let active: typeof ada | null = null;
    const agent = worldAgent({ profiles: [ada, can] })
      .on('pair_device', pairingResult({ success: true, deviceId: 'd1', profileId: null, familyId: 'f1', childName: null, error: null }))
      .on('get_device_config', deviceConfig({ isRegistered: true }))
      .on('sync_with_cloud', syncResult({ success: true, settingsUpdated: false, scheduleEntries: 0, timeAdded: 0, error: null }))
      .on('get_settings', () => settings)
      .on('update_settings', ({ settings: change }: Record<string, unknown>) => {
        settings = { ...settings, ...(change as object) };
        return null;
      })
      .on('is_pin_set', true)
      .on('login_profile', ({ profileId }: Record<string, unknown>) => {
        active = [ada, can].find((p) => p.id === profileId) ?? null;
        return true;
      })
      .on('get_active_profile', () => active);
    const input = await openPairing();
    fireEvent.change(input, { target: { value: 'abc123' } });
    fireEvent.click(button('cloud.pairing.pair'));
    await expectPath('/child');
    expect(agent.callsOf('pair_device')[0]).toMatchObject({ request: { code: 'ABC123' } });
    expect(agent.callsOf('login_profile')[0]).toEqual({ profileId: 'p1' });
    expect(settings.onboardingCompleted).toBe(true);
    expect(useAuthStore.getState().isPinSet).toBe(true);
  });

  it('the new-family road: the name button waits for a non-blank name, which is saved before /pin-setup', async () => {
    const agent = worldAgent().on('update_settings', null);
    renderApp('/onboarding');
    fireEvent.click(await screen.findByText(t('onboarding.welcome.newUser')));
    for (let i = 0; i < 3; i++) fireEvent.click(button('common.next'));
    const name = await screen.findByTestId('child-name');
    fireEvent.change(name, { target: { value: '   ' } });
    expect(button('onboarding.childName.next').disabled).toBe(true);
    fireEvent.change(name, { target: { value: '  Ada ' } });
    fireEvent.click(button('onboarding.childName.next'));
    await expectPath('/pin-setup');
    expect(agent.callsOf('update_settings')).toEqual([{ settings: { childName: 'Ada' } }]);
  });

  it('choosing English switches every text at once and saves the language', async () => {
    const agent = worldAgent().on('update_settings', null);
    renderApp('/onboarding');
    await screen.findByText("Holvanta'ya hoş geldin");
    fireEvent.mouseDown(screen.getByRole('combobox'));
    fireEvent.click(await screen.findByText('English'));
    expect(await screen.findByText('Welcome to Holvanta')).toBeTruthy();
    await waitFor(() => expect(agent.callsOf('update_settings')).toEqual([{ settings: { language: 'en' } }]));
  });
});
