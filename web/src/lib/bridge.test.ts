import { describe, expect, it, vi } from 'vitest';
import { invoke, listen } from './bridge';
import { FakeAgent } from '@/test/fakeAgent';
import { cloudChanged, dailyState } from '@/test/records';

describe('invoke', () => {
  it('posts the command with its arguments (an absent object is {}) and resolves with the reply', async () => {
    // @ts-expect-error: a reply the agent never sends (its day carries every key) does not compile
    new FakeAgent().on('get_daily_state', { remainingMinutes: 30 });
    const agent = new FakeAgent().on('get_daily_state', dailyState({ remainingMinutes: 30 })).on('verify_pin_cmd', true);
    await expect(invoke('get_daily_state')).resolves.toEqual(dailyState({ remainingMinutes: 30 }));
    await expect(invoke('verify_pin_cmd', { pin: '123456' })).resolves.toBe(true);
    expect(agent.calls).toEqual([
      { cmd: 'get_daily_state', args: {} },
      { cmd: 'verify_pin_cmd', args: { pin: '123456' } },
    ]);
  });

  it.each([
    ['a string', 'pin_locked:42', 'pin_locked:42'],
    ['an Error', new Error('Database error: locked'), 'Database error: locked'],
    ['an object with message', { message: 'No active profile' }, 'No active profile'],
    ['another object', { code: 7 }, '{"code":7}'],
    ['nothing', undefined, 'Unknown error'],
  ])('rejects with a plain string when the shell rejects with %s', async (_label, reason, text) => {
    window.webkit = { messageHandlers: { holvanta: { postMessage: vi.fn(() => Promise.reject(reason)) } } };
    await expect(invoke('get_settings')).rejects.toBe(text);
  });

  it('rejects unknown commands with the dispatcher text, as a string', async () => {
    new FakeAgent();
    // @ts-expect-error: a command the agent lacks does not compile
    await expect(invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
    // @ts-expect-error: nor does a settings key the agent does not know
    await expect(invoke('update_settings', { settings: { dailyLimitMinute: 45 } })).rejects.toBe('Command update_settings not found');
  });

  it('rejects with a string when no shell is present', async () => {
    await expect(invoke('get_settings')).rejects.toBeTypeOf('string');
  });
});

describe('listen', () => {
  it('delivers emitted payloads until unlistened; unlisten works at once and twice', () => {
    const agent = new FakeAgent();
    const seen: unknown[] = [];
    const unlisten = listen('cloud-changed', (p) => seen.push(p));
    agent.emit('cloud-changed', cloudChanged(['settings']));
    agent.emit('realtime-status', { connected: true });
    // @ts-expect-error: a payload the agent never emits with the event does not compile
    agent.emit('request-quit', 'yes');
    unlisten();
    unlisten();
    agent.emit('cloud-changed', cloudChanged(['profiles']));
    expect(seen).toEqual([cloudChanged(['settings'])]);
  });

  it('keeps two registrations of one handler apart and survives a throwing handler', () => {
    const agent = new FakeAgent();
    const handler = vi.fn();
    const first = listen('request-quit', handler);
    listen('request-quit', handler);
    listen('request-quit', () => {
      throw new Error('boom');
    });
    const after = vi.fn();
    listen('request-quit', after);
    first();
    agent.emit('request-quit', true);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(after).toHaveBeenCalledWith(true);
  });

  it('does not call a handler that an earlier handler unlistened during the same event', () => {
    const agent = new FakeAgent();
    const second = vi.fn();
    let stopSecond = () => {};
    listen('request-quit', () => stopSecond());
    stopSecond = listen('request-quit', second);
    agent.emit('request-quit', false);
    expect(second).not.toHaveBeenCalled();
  });
});
