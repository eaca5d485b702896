import { describe, expect, it } from 'vitest';
import { recordFunnelEvent } from './funnel';
import { getInstallId, INSTALL_ID_KEY } from '@/lib/browserStorage';
import { FakeAgent } from '@/test/fakeAgent';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('usage events', () => {
  it('keeps an event whose call failed and offers it again until it is sent', async () => {
    const agent = new FakeAgent().fail('record_app_event', 'HTTP request failed: connection refused');
    recordFunnelEvent('first_open');
    await flush();
    expect(window.localStorage.getItem('holvanta-funnel-first_open')).toBeNull();

    agent.on('record_app_event', null);
    recordFunnelEvent('first_open');
    await flush();
    expect(window.localStorage.getItem('holvanta-funnel-first_open')).toBe('1');

    recordFunnelEvent('first_open');
    await flush();
    const events = agent.callsOf('record_app_event');
    expect(events.map((args) => args.event)).toEqual(['first_open', 'first_open']);
    expect(events[0]).toMatchObject({ installId: getInstallId() });
    expect(Object.keys(events[0]).sort()).toEqual(['event', 'installId', 'supabaseAnonKey', 'supabaseUrl']);
  });

  it('sends an event once while its first offer is still unanswered', async () => {
    let answer: (value: null) => void = () => undefined;
    const agent = new FakeAgent().on('record_app_event', () => new Promise((resolve) => (answer = resolve)));
    recordFunnelEvent('paired');
    recordFunnelEvent('paired');
    await flush();
    expect(agent.callsOf('record_app_event')).toHaveLength(1);
    answer(null);
    await flush();
    recordFunnelEvent('paired');
    await flush();
    expect(agent.callsOf('record_app_event')).toHaveLength(1);
    expect(window.localStorage.getItem('holvanta-funnel-paired')).toBe('1');
  });

  it('makes a 32-hex install id once and keeps it', () => {
    const id = getInstallId();
    expect(id).toMatch(/^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$/);
    expect(getInstallId()).toBe(id);
    expect(window.localStorage.getItem(INSTALL_ID_KEY)).toBe(id);
  });
});
