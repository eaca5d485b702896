import { describe, expect, it, vi } from 'vitest';
import { useAuthStore } from './authStore';
import { toast } from '@/lib/toast';
import { FakeAgent } from '@/test/fakeAgent';

const ada = { id: 'p1', name: 'Ada', avatarUrl: null, pinHash: null, createdAt: '2024-01-01T10:00:00+03:00' };
const can = { id: 'p2', name: 'Can', avatarUrl: null, pinHash: null, createdAt: '2024-01-02T10:00:00+03:00' };

describe('PIN checks', () => {
  it.each([
    ['verifyPin', 'verify_pin_cmd'],
    ['verifySecretAnswer', 'verify_secret_answer'],
  ] as const)('%s during a lock-out shows the toast with the seconds and answers false', async (op, cmd) => {
    const warning = vi.spyOn(toast, 'warning').mockImplementation(() => undefined);
    new FakeAgent().fail(cmd, 'pin_locked:87');
    await expect(useAuthStore.getState()[op]('123456')).resolves.toBe(false);
    expect(warning).toHaveBeenCalledWith('Çok fazla yanlış deneme. 87 saniye sonra tekrar dene.');
    expect(useAuthStore.getState().error).toBe('pin_locked:87');
  });

  it('answers the agent verdict and shows no toast for other failures', async () => {
    const warning = vi.spyOn(toast, 'warning').mockImplementation(() => undefined);
    const agent = new FakeAgent().on('verify_pin_cmd', ({ pin }: Record<string, unknown>) => pin === '246810');
    await expect(useAuthStore.getState().verifyPin('246810')).resolves.toBe(true);
    await expect(useAuthStore.getState().verifyPin('000000')).resolves.toBe(false);
    agent.fail('verify_pin_cmd', 'Database error: x');
    await expect(useAuthStore.getState().verifyPin('000000')).resolves.toBe(false);
    expect(warning).not.toHaveBeenCalled();
  });

  it('setupPin marks the PIN set; an agent error is stored and passed on', async () => {
    const agent = new FakeAgent().fail('setup_pin', 'invalid_pin_length');
    await expect(useAuthStore.getState().setupPin('12', 'pet', 'Rex')).rejects.toBe('invalid_pin_length');
    expect(useAuthStore.getState()).toMatchObject({ isPinSet: false, error: 'invalid_pin_length' });
    agent.on('setup_pin', null);
    await useAuthStore.getState().setupPin('123456', 'pet', 'Rex');
    expect(agent.callsOf('setup_pin')[1]).toEqual({ pin: '123456', secretQuestion: 'pet', secretAnswer: 'Rex' });
    expect(useAuthStore.getState().isPinSet).toBe(true);
  });

  it('checkPinStatus counts a failure as no PIN', async () => {
    useAuthStore.setState({ isPinSet: true });
    new FakeAgent().fail('is_pin_set', 'Database error');
    await useAuthStore.getState().checkPinStatus();
    expect(useAuthStore.getState()).toMatchObject({ isPinSet: false, isLoading: false });
  });
});

describe('profiles', () => {
  it('checkActiveProfile fills the profile list when none is active', async () => {
    new FakeAgent().on('get_active_profile', null).on('get_profiles', [ada, can]);
    await useAuthStore.getState().checkActiveProfile();
    expect(useAuthStore.getState()).toMatchObject({ activeProfile: null, profiles: [ada, can] });
  });

  it('createProfile syncs (failure ignored) and reloads the list; a create failure is passed on', async () => {
    const agent = new FakeAgent()
      .on('create_profile', 'p9')
      .fail('sync_with_cloud', 'Not registered')
      .on('get_profiles', [ada]);
    await useAuthStore.getState().createProfile('Ada');
    expect(agent.names()).toEqual(['create_profile', 'sync_with_cloud', 'get_profiles']);
    expect(agent.callsOf('create_profile')).toEqual([{ name: 'Ada' }]);
    expect(useAuthStore.getState().profiles).toEqual([ada]);

    agent.fail('create_profile', 'Profile name exists');
    await expect(useAuthStore.getState().createProfile('Ada')).rejects.toBe('Profile name exists');
    expect(useAuthStore.getState().isLoading).toBe(false);
  });

  it('deleteProfile goes on when the cloud delete fails', async () => {
    const agent = new FakeAgent()
      .fail('delete_cloud_profile', 'Network unavailable')
      .on('delete_profile', null)
      .on('get_profiles', [can]);
    await useAuthStore.getState().deleteProfile('p1');
    expect(agent.names()).toEqual(['delete_cloud_profile', 'delete_profile', 'get_profiles']);
    expect(useAuthStore.getState().profiles).toEqual([can]);
  });

  it('exitParentMode clears the flag and ends the agent session without waiting', async () => {
    const agent = new FakeAgent().fail('end_parent_session', 'x');
    useAuthStore.getState().enterParentMode();
    useAuthStore.getState().exitParentMode();
    expect(useAuthStore.getState().isParentMode).toBe(false);
    expect(agent.names()).toEqual(['end_parent_session']);
  });
});
