/** The active profile's conversation with the parent. Only `send` and `retry` fail towards a page. */
import { create } from 'zustand';
import { messagesApi } from '../api/messagesApi';
import type { IncomingMessage, LocalMessage } from '@/lib/agentRecords';
import { registerStoreReset } from '@/lib/storeRegistry';

interface MessagesState {
  messages: LocalMessage[];
  unread: number;
  open: boolean;
  /** False while the device is known not to be connected to a family: nothing can be delivered. */
  deliverable: boolean;
  load(): Promise<void>;
  poll(): Promise<IncomingMessage[]>;
  send(body: string): Promise<void>;
  retry(clientId: string): Promise<void>;
  markRead(): Promise<void>;
  setOpen(open: boolean): void;
  reset(): void;
}

const initialData = () => ({ messages: [] as LocalMessage[], unread: 0, open: false, deliverable: true });

export const useMessagesStore = create<MessagesState>()((set, get) => ({
  ...initialData(),

  async load() {
    try {
      const reply = await messagesApi.getMessages();
      set({ messages: Array.isArray(reply?.messages) ? reply.messages : [], unread: Number(reply?.unread ?? 0) });
    } catch (error) {
      console.error('[Messages] load failed:', error);
    }
  },

  async poll() {
    try {
      const reply = await messagesApi.pollMessages();
      set({ unread: Number(reply?.unread ?? 0) });
      await get().load();
      return Array.isArray(reply?.incoming) ? reply.incoming : [];
    } catch (error) {
      console.error('[Messages] poll failed:', error);
      return [];
    }
  },

  async send(body) {
    await messagesApi.sendMessage(body);
    await get().load();
    void get().poll();
  },

  async retry(clientId) {
    await messagesApi.retryMessage(clientId);
    await get().load();
    void get().poll();
  },

  async markRead() {
    if (get().unread === 0) return;
    try {
      await messagesApi.markMessagesRead();
      set({ unread: 0 });
      await get().load();
    } catch (error) {
      console.error('[Messages] mark read failed:', error);
    }
  },

  setOpen(open) {
    set({ open });
  },

  reset() {
    // Whether the device can deliver is the device's, not the profile's: it outlives a switch.
    set({ ...initialData(), deliverable: get().deliverable });
  },
}));

registerStoreReset(() => useMessagesStore.setState(initialData()));
