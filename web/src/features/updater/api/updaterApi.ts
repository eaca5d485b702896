import { invoke } from '@/lib/bridge';

/** The agent checks, downloads, verifies and installs; the page only asks. */
export const updaterApi = {
  checkForUpdate: () => invoke('check_for_update'),
  installUpdate: () => invoke('install_update'),
  /** Whether updates install by themselves decides whether the dialog offers one. */
  getSettings: () => invoke('get_settings'),
};
