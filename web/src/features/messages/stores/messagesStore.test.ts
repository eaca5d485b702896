import { describe, expect, it } from 'vitest';
import { useMessagesStore } from './messagesStore';
import { FakeAgent } from '@/test/fakeAgent';
import { localMessage } from '@/test/records';

describe('messages store', () => {
  it('send stores the message, reloads and polls; a refused body is passed on', async () => {
    const agent = new FakeAgent()
      .on('send_message', localMessage({}))
      .on('get_messages', { messages: [localMessage({ clientId: 'c1', body: 'hi' })], unread: 0 })
      .on('poll_messages', { unread: 0, incoming: [] });
    await useMessagesStore.getState().send('hi');
    expect(agent.names().slice(0, 2)).toEqual(['send_message', 'get_messages']);
    expect(useMessagesStore.getState().messages).toHaveLength(1);

    agent.fail('send_message', 'invalid_body');
    await expect(useMessagesStore.getState().send('')).rejects.toBe('invalid_body');
  });

  it('markRead calls nothing without unread messages', async () => {
    const agent = new FakeAgent();
    await useMessagesStore.getState().markRead();
    expect(agent.calls).toEqual([]);
  });

  it('a failed poll answers no new messages', async () => {
    new FakeAgent().fail('poll_messages', 'No active profile');
    await expect(useMessagesStore.getState().poll()).resolves.toEqual([]);
  });
});
