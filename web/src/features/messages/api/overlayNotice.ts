import { invoke } from '@/lib/bridge';

/** Asks the agent for a small always-on-top toast window; answers whether it was shown. */
export async function notifyOverlay(title: string, body: string, lang: string): Promise<boolean> {
  try {
    await invoke('show_overlay_notification', { title, body, lang });
    return true;
  } catch (error) {
    console.error('Failed to show overlay notification:', error);
    return false;
  }
}
