import { describe, expect, it } from 'vitest';
import { fireEvent, screen } from '@testing-library/react';
import { ada, expectPath, renderApp, settle, setUpDevice, worldAgent, type World } from '@/test/appHarness';
import { button, pinValue, typePin } from '@/test/pageActions';
import { t } from '@/i18n';
import { syncResult } from '@/test/records';

const noProfile: World = { ...setUpDevice, activeProfile: null };

describe('profile choice', () => {
  it('a device without profiles shows the notice; its parent link leads to /pin-entry', async () => {
    worldAgent({ ...noProfile, profiles: [] });
    renderApp('/profiles');
    expect(await screen.findByText(t('profile.noProfilesTitle'))).toBeTruthy();
    fireEvent.click(button('common.parentMode'));
    await expectPath('/pin-entry');
  });

  it('adding a profile: six digits alone do not submit, a wrong PIN is refused and emptied, a right one opens the form', async () => {
    const agent = worldAgent({ ...noProfile, profiles: [ada] }).on('verify_pin_cmd', ({ pin }: Record<string, unknown>) => pin === '482913');
    renderApp('/profiles');
    fireEvent.click(await screen.findByTestId('add-profile'));
    await screen.findByText(t('auth.enterParentPin'));
    typePin('111111');
    await settle();
    expect(agent.names()).not.toContain('verify_pin_cmd');
    fireEvent.click(button('common.verify'));
    expect(await screen.findByText(t('auth.invalidPin'))).toBeTruthy();
    expect(pinValue()).toBe('');
    typePin('482913');
    fireEvent.click(button('common.verify'));
    expect(await screen.findByText(t('profile.createProfile'))).toBeTruthy();
    fireEvent.click(screen.getByText(t('common.save')).closest('button')!);
    expect(await screen.findByText(t('validation.required'))).toBeTruthy();
    expect(agent.names()).not.toContain('create_profile');
  });

  it('choosing a profile logs it in without a PIN and goes to /child', async () => {
    const agent = worldAgent({ ...noProfile, profiles: [{ ...ada, pinHash: '$2b$04$x' }] }).on('sync_with_cloud', syncResult({ success: false, error: 'Not registered' }));
    renderApp('/profiles');
    expect(await screen.findByText('Locked')).toBeTruthy();
    fireEvent.click(screen.getByTestId('profile-tile'));
    await expectPath('/child');
    expect(agent.callsOf('login_profile')).toEqual([{ profileId: 'p1' }]);
  });
});
