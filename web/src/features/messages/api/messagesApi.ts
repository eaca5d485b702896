import { invoke } from '@/lib/bridge';

export const messagesApi = {
  getMessages: () => invoke('get_messages'),
  pollMessages: () => invoke('poll_messages'),
  sendMessage: (body: string) => invoke('send_message', { body }),
  retryMessage: (clientId: string) => invoke('retry_message', { clientId }),
  markMessagesRead: () => invoke('mark_messages_read'),
};
