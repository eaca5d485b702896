import { describe, expect, it, vi } from 'vitest';
import { useCloudStore } from './cloudStore';
import { FakeAgent } from '@/test/fakeAgent';
import { pairedDevice as paired } from '@/test/records';


describe('cloud store', () => {
  it('asks the agent for a full sync once per page load', () => {
    const agent = new FakeAgent().on('request_sync', null);
    useCloudStore.getState().startAutoSync();
    useCloudStore.getState().startAutoSync();
    expect(agent.callsOf('request_sync')).toEqual([{ all: true }]);
    expect(useCloudStore.getState().syncInterval).toBe(1);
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
