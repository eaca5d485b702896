import { describe, expect, it } from 'vitest';
import { useScreenLockStore } from './screenLockStore';
import { FakeAgent } from '@/test/fakeAgent';

describe('screen-lock store', () => {
  it('takes the agent answer and keeps it when a later read fails', async () => {
    const agent = new FakeAgent().on('get_screen_lock', { locked: true, message: 'Ders zamanı', lockedAt: '2024-05-06T18:00:00+03:00' });
    await useScreenLockStore.getState().refresh();
    agent.fail('get_screen_lock', 'No active profile');
    await useScreenLockStore.getState().refresh();
    expect(useScreenLockStore.getState()).toMatchObject({ locked: true, message: 'Ders zamanı', lockedAt: '2024-05-06T18:00:00+03:00' });
  });
});
