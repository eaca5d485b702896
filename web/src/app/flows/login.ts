/** Logging a profile in: the auth store's profile, the settings it carries, and a background sync. */
import { useAuthStore } from '@/features/auth/stores/authStore';
import { authApi } from '@/features/auth/api/authApi';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { syncWithCloud } from './cloudSync';

export interface LoginOptions {
  sync?: boolean;
}

/** Answers whether the profile is now active; never fails (the error text is in the auth store). */
export async function loginProfile(profileId: string, pin?: string, options?: LoginOptions): Promise<boolean> {
  useAuthStore.setState({ isLoading: true });
  try {
    await authApi.loginProfile(profileId, pin);
    const active = await authApi.getActiveProfile();
    useAuthStore.setState({ activeProfile: active ?? null });
    await useSettingsStore.getState().loadSettings();
  } catch (error) {
    console.error('Login failed:', error);
    useAuthStore.setState({ isLoading: false, error: String(error) });
    return false;
  }
  if (options?.sync !== false) {
    syncWithCloud().catch((error: unknown) => console.warn('Background sync failed during login:', error));
  }
  useAuthStore.setState({ isLoading: false });
  return true;
}
