/**
 * Page-wide toasts. Stores and the shell reach the UI kit's message API only through here, so
 * tests can observe what the user would be told. Inside the app the themed instance of the
 * kit's App context is bound; before that the kit's static API serves.
 */
import { message } from 'antd';
import type { MessageInstance } from 'antd/es/message/interface';

let api: MessageInstance = message;

export function bindToastApi(instance: MessageInstance | null): void {
  api = instance ?? message;
}

export const toast = {
  warning(text: string): void {
    void api.warning(text);
  },
  success(text: string): void {
    void api.success(text);
  },
  error(text: string): void {
    void api.error(text);
  },
  info(text: string): void {
    void api.info(text);
  },
  /** A loading toast that stays until a toast with the same key replaces it. */
  loading(key: string, text: string): void {
    void api.open({ type: 'loading', key, content: text, duration: 0 });
  },
};
