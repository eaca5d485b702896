import { describe, expect, it } from 'vitest';
import { recordFunnelEvent } from './funnel';
import { getInstallId, INSTALL_ID_KEY } from '@/lib/browserStorage';
import { FakeAgent } from '@/test/fakeAgent';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('usage events', () => {
  it('offers an event at most once per install, even when the first call fails', async () => {
    const agent = new FakeAgent().fail('record_app_event', 'Network unavailable');
    recordFunnelEvent('first_open');
    await flush();
    recordFunnelEvent('first_open');
    recordFunnelEvent('paired');
    await flush();
    const events = agent.callsOf('record_app_event');
    expect(events.map((args) => args.event)).toEqual(['first_open', 'paired']);
    expect(events[0]).toMatchObject({ installId: getInstallId() });
    expect(Object.keys(events[0]).sort()).toEqual(['event', 'installId', 'supabaseAnonKey', 'supabaseUrl']);
    expect(window.localStorage.getItem('holvanta-funnel-first_open')).toBe('1');
  });

  it('makes a 32-hex install id once and keeps it', () => {
    const id = getInstallId();
    expect(id).toMatch(/^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$/);
    expect(getInstallId()).toBe(id);
    expect(window.localStorage.getItem(INSTALL_ID_KEY)).toBe(id);
  });
});
