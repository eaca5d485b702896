/**
 * What the interface knows about the parent PIN, parent mode and the profiles. Parent mode is a
 * page flag only: the agent's parent session is opened by the PIN check itself. Logging a profile
 * in reaches the settings and the cloud too, so it lives with the other cross-store work in app/.
 */
import { create } from 'zustand';
import { authApi } from '../api/authApi';
import type { LocalProfile } from '@/lib/agentRecords';
import { pinLockedSeconds } from '@/lib/agentErrors';
import { toast } from '@/lib/toast';
import { t } from '@/i18n';
import { registerStoreReset } from '@/lib/storeRegistry';

interface AuthState {
  isParentMode: boolean;
  isPinSet: boolean;
  secretQuestion: string | null;
  isLoading: boolean;
  error: string | null;
  activeProfile: LocalProfile | null;
  profiles: LocalProfile[];
  checkPinStatus(): Promise<void>;
  setupPin(pin: string, secretQuestion: string, secretAnswer: string): Promise<void>;
  verifyPin(pin: string): Promise<boolean>;
  verifySecretAnswer(answer: string): Promise<boolean>;
  resetPin(newPin: string): Promise<void>;
  enterParentMode(): void;
  exitParentMode(): void;
  getSecretQuestion(): Promise<string | null>;
  loadProfiles(): Promise<void>;
  createProfile(name: string): Promise<void>;
  deleteProfile(profileId: string): Promise<void>;
  checkActiveProfile(): Promise<void>;
}

const initialData = () => ({
  isParentMode: false,
  isPinSet: false,
  secretQuestion: null as string | null,
  isLoading: false,
  error: null as string | null,
  activeProfile: null as LocalProfile | null,
  profiles: [] as LocalProfile[],
});

/** Shows the lock-out toast when the error names one. */
export function handlePinLocked(error: unknown): void {
  const seconds = pinLockedSeconds(String(error));
  if (seconds !== null) toast.warning(t('pin.entry.locked', { count: seconds }));
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  ...initialData(),

  async checkPinStatus() {
    set({ isLoading: true, error: null });
    try {
      set({ isPinSet: Boolean(await authApi.isPinSet()) });
    } catch (error) {
      console.error('Failed to check PIN status:', error);
      set({ isPinSet: false });
    }
    set({ isLoading: false });
  },

  async setupPin(pin, secretQuestion, secretAnswer) {
    try {
      await authApi.setupPin(pin, secretQuestion, secretAnswer);
      set({ isPinSet: true });
    } catch (error) {
      set({ error: String(error) });
      throw error;
    }
  },

  async verifyPin(pin) {
    try {
      return (await authApi.verifyPin(pin)) === true;
    } catch (error) {
      console.error('PIN verification error:', error);
      handlePinLocked(error);
      set({ error: String(error) });
      return false;
    }
  },

  async verifySecretAnswer(answer) {
    try {
      return (await authApi.verifySecretAnswer(answer)) === true;
    } catch (error) {
      handlePinLocked(error);
      set({ error: String(error) });
      return false;
    }
  },

  async resetPin(newPin) {
    try {
      await authApi.resetPin(newPin);
    } catch (error) {
      set({ error: String(error) });
      throw error;
    }
  },

  enterParentMode() {
    set({ isParentMode: true });
  },

  exitParentMode() {
    set({ isParentMode: false });
    authApi.endParentSession().catch(() => undefined);
  },

  async getSecretQuestion() {
    try {
      const question = (await authApi.getSecretQuestion()) ?? null;
      set({ secretQuestion: question });
      return question;
    } catch (error) {
      console.error('Failed to get secret question:', error);
      return null;
    }
  },

  async loadProfiles() {
    set({ isLoading: true });
    try {
      const profiles = await authApi.getProfiles();
      set({ profiles: Array.isArray(profiles) ? profiles : [] });
    } catch (error) {
      console.error('Failed to load profiles:', error);
      set({ error: String(error) });
    }
    set({ isLoading: false });
  },

  async createProfile(name) {
    set({ isLoading: true });
    try {
      await authApi.createProfile(name.trim());
    } catch (error) {
      set({ isLoading: false, error: String(error) });
      throw error;
    }
    try {
      await authApi.syncWithCloud();
    } catch (error) {
      console.warn('Sync failed after create profile:', error);
    }
    await get().loadProfiles();
    set({ isLoading: false });
  },

  async deleteProfile(profileId) {
    set({ isLoading: true });
    try {
      await authApi.deleteCloudProfile(profileId);
    } catch (error) {
      console.warn('Cloud delete failed (offline?):', error);
    }
    try {
      await authApi.deleteProfile(profileId);
    } catch (error) {
      console.error('Delete failed:', error);
      set({ isLoading: false, error: String(error) });
      throw error;
    }
    await get().loadProfiles();
    set({ isLoading: false });
  },

  async checkActiveProfile() {
    try {
      const active = await authApi.getActiveProfile();
      if (active) set({ activeProfile: active });
      else await get().loadProfiles();
    } catch (error) {
      console.error('Check active profile failed:', error);
    }
  },
}));

registerStoreReset(() => useAuthStore.setState(initialData()));
