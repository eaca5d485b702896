/**
 * The parent's right PIN over a full-screen cover (the expiry screen): parent mode on, and the
 * window out of overlay mode and shown as an ordinary window. A window call that fails is logged:
 * the parent is in either way.
 */
import { useAuthStore } from '@/features/auth/stores/authStore';
import { windowApi } from '@/features/window/api/windowApi';

export async function enterParentModeOverCover(): Promise<void> {
  useAuthStore.getState().enterParentMode();
  try {
    await windowApi.setOverlayMode(false);
    await windowApi.showWindow();
  } catch (error) {
    console.error('Failed to restore window:', error);
  }
}
