import { invoke } from '@/lib/bridge';

/** The agent's window "main" and the application itself. */
export const windowApi = {
  /** The page has started; the agent shows or keeps hiding the window by it. */
  frontendReady: (isExpired: boolean) => invoke('frontend_ready', { isExpired }),
  showWindow: () => invoke('show_window'),
  hideWindow: () => invoke('hide_window'),
  /** While the expiry or lock screen is shown: the agent keeps the window up and its small notices away. */
  setOverlayMode: (enable: boolean) => invoke('set_overlay_mode', { enable }),
  /** Ends the agent; it refuses without an open parent session. */
  quitApp: () => invoke('quit_app'),
  /** The running version: the web interface is built with the agent and carries its version. */
  appVersion: async (): Promise<string> => __APP_VERSION__,
};
