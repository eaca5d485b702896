import { invoke } from '../../../lib/bridge';

/** A child profile as the agent keeps it on this device. */
export interface LocalProfile {
  id: string;
  name: string;
  avatarUrl: string | null;
  pinHash: string | null;
  createdAt: string;
}

export const authApi = {
  isPinSet: () => invoke<boolean>('is_pin_set'),
  setupPin: (pin: string, secretQuestion: string, secretAnswer: string) =>
    invoke<null>('setup_pin', { pin, secretQuestion, secretAnswer }),
  verifyPin: (pin: string) => invoke<boolean>('verify_pin_cmd', { pin }),
  verifySecretAnswer: (answer: string) => invoke<boolean>('verify_secret_answer', { answer }),
  resetPin: (newPin: string) => invoke<null>('reset_pin', { newPin }),
  endParentSession: () => invoke<null>('end_parent_session'),
  getSecretQuestion: () => invoke<string | null>('get_secret_question'),
  getProfiles: () => invoke<LocalProfile[]>('get_profiles'),
  createProfile: (name: string) => invoke<unknown>('create_profile', { name }),
  deleteCloudProfile: (profileId: string) => invoke<unknown>('delete_cloud_profile', { profileId }),
  deleteProfile: (profileId: string) => invoke<null>('delete_profile', { profileId }),
  loginProfile: (profileId: string, pin?: string) =>
    invoke<null>('login_profile', pin === undefined ? { profileId } : { profileId, pin }),
  getActiveProfile: () => invoke<LocalProfile | null>('get_active_profile'),
};
