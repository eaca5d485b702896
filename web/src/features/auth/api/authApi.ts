import { invoke } from '@/lib/bridge';

export const authApi = {
  isPinSet: () => invoke('is_pin_set'),
  setupPin: (pin: string, secretQuestion: string, secretAnswer: string) =>
    invoke('setup_pin', { pin, secretQuestion, secretAnswer }),
  verifyPin: (pin: string) => invoke('verify_pin_cmd', { pin }),
  verifySecretAnswer: (answer: string) => invoke('verify_secret_answer', { answer }),
  resetPin: (newPin: string) => invoke('reset_pin', { newPin }),
  endParentSession: () => invoke('end_parent_session'),
  getSecretQuestion: () => invoke('get_secret_question'),
  getProfiles: () => invoke('get_profiles'),
  createProfile: (name: string) => invoke('create_profile', { name }),
  /** The full sync that follows a new profile, without the cloud store's bookkeeping. */
  syncWithCloud: () => invoke('sync_with_cloud'),
  deleteCloudProfile: (profileId: string) => invoke('delete_cloud_profile', { profileId }),
  deleteProfile: (profileId: string) => invoke('delete_profile', { profileId }),
  loginProfile: (profileId: string, pin?: string) =>
    invoke('login_profile', pin === undefined ? { profileId } : { profileId, pin }),
  getActiveProfile: () => invoke('get_active_profile'),
};
