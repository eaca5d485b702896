import { invoke } from '../../../lib/bridge';

export interface LocalMessage {
  id: number;
  cloudId: string | null;
  clientId: string;
  sender: 'child' | 'parent' | string;
  parentName: string | null;
  body: string;
  createdAt: string;
  readAt: string | null;
  synced: boolean;
  error: string | null;
}

export interface IncomingMessage {
  parentName: string | null;
  body: string;
}

export const messagesApi = {
  getMessages: () => invoke<{ messages: LocalMessage[]; unread: number }>('get_messages'),
  pollMessages: () => invoke<{ unread: number; incoming: IncomingMessage[] }>('poll_messages'),
  sendMessage: (body: string) => invoke<LocalMessage>('send_message', { body }),
  retryMessage: (clientId: string) => invoke<boolean>('retry_message', { clientId }),
  markMessagesRead: () => invoke<null>('mark_messages_read'),
};
