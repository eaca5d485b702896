import { describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useMessagePolling } from './useMessagePolling';
import { useMessagesStore } from '../stores/messagesStore';
import { FakeAgent } from '@/test/fakeAgent';
import { cloudChanged } from '@/test/records';

const parentMessage = (body: string, parentName: string | null = 'Anne') => ({ parentName, body });

function agentWith(incoming: Array<{ parentName: string | null; body: string }> = []) {
  return new FakeAgent()
    .on('get_messages', { messages: [], unread: incoming.length })
    .on('poll_messages', { unread: incoming.length, incoming })
    .on('mark_messages_read', null)
    .on('show_overlay_notification', null);
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

describe('message poller', () => {
  it.each([true, false])('with the live connection %s polls at set-up and then only when the agent says so', async (live) => {
    vi.useFakeTimers();
    const agent = agentWith();
    renderHook(() => useMessagePolling('p1', live));
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(10 * 60_000));
    expect(agent.callsOf('poll_messages')).toHaveLength(1);
  });

  it('polls on "cloud-changed" naming messages, and not on other domains', async () => {
    vi.useFakeTimers();
    const agent = agentWith();
    renderHook(() => useMessagePolling('p1', true));
    await settle();
    agent.emit('cloud-changed', { domains: ['settings'], activeProfileId: null });
    agent.emit('cloud-changed', { domains: ['messages'], activeProfileId: null });
    await settle();
    expect(agent.callsOf('poll_messages')).toHaveLength(2);
  });

  const messagesChanged = (agent: FakeAgent) => agent.emit('cloud-changed', cloudChanged(['messages']));
  const setPanelOpen = (open: boolean) => () => useMessagesStore.getState().setOpen(open);

  // Opening the panel sets the poller up again: the in-flight flag must outlive the set-up.
  it.each([
    ['"cloud-changed" naming messages', messagesChanged, messagesChanged],
    ['opening and closing the panel', setPanelOpen(true), setPanelOpen(false)],
  ])('drops a pass asked for by %s while another one is running', async (_what, during, after) => {
    vi.useFakeTimers();
    let release: () => void = () => {};
    const agent = agentWith().on(
      'poll_messages',
      () => new Promise((resolve) => (release = () => resolve({ unread: 0, incoming: [] }))),
    );
    renderHook(() => useMessagePolling('p1', true));
    await settle();
    act(() => during(agent));
    await settle();
    expect(agent.callsOf('poll_messages')).toHaveLength(1);
    release();
    await settle();
    act(() => after(agent));
    await settle();
    expect(agent.callsOf('poll_messages')).toHaveLength(2);
  });

  it('two new parent messages with the panel closed: one notice, many-text, titled with the last sender', async () => {
    vi.useFakeTimers();
    const agent = agentWith([parentMessage('ilk', 'Anne'), parentMessage('ikinci', 'Baba')]);
    renderHook(() => useMessagePolling('p1', true));
    await settle();
    expect(agent.callsOf('show_overlay_notification')).toEqual([
      { title: 'Baba mesaj gönderdi', body: '2 yeni mesajın var', lang: 'tr' },
    ]);
    expect(agent.callsOf('mark_messages_read')).toEqual([]);
  });

  it('one new message without a sender name uses the default title and its own body', async () => {
    vi.useFakeTimers();
    const agent = agentWith([parentMessage('<i>hemen gel</i>', null)]);
    renderHook(() => useMessagePolling('p1', true));
    await settle();
    expect(agent.callsOf('show_overlay_notification')).toEqual([
      { title: 'Ebeveyninden yeni mesaj', body: '<i>hemen gel</i>', lang: 'tr' },
    ]);
  });

  it('with the panel open in the focused window: marks read and shows no notice', async () => {
    vi.useFakeTimers();
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    let unread = 1;
    const agent = agentWith([parentMessage('selam')])
      .on('get_messages', () => ({ messages: [], unread }))
      .on('mark_messages_read', () => {
        unread = 0;
        return null;
      });
    useMessagesStore.setState({ open: true });
    renderHook(() => useMessagePolling('p1', true));
    await settle();
    expect(agent.callsOf('mark_messages_read')).toHaveLength(1);
    expect(agent.callsOf('show_overlay_notification')).toEqual([]);
    expect(useMessagesStore.getState().unread).toBe(0);
  });

  it('empties the conversation when the profile changes and stops polling without a profile', async () => {
    vi.useFakeTimers();
    const agent = agentWith();
    const { rerender } = renderHook(({ id }) => useMessagePolling(id, false), { initialProps: { id: 'p1' as string | null } });
    await settle();
    useMessagesStore.setState({ messages: [{ clientId: 'c' } as never], unread: 3 });
    rerender({ id: null });
    await settle();
    expect(useMessagesStore.getState()).toMatchObject({ messages: [], unread: 0 });
    const before = agent.callsOf('poll_messages').length;
    agent.emit('cloud-changed', cloudChanged(['messages']));
    await settle();
    expect(agent.callsOf('poll_messages')).toHaveLength(before);
  });
});
