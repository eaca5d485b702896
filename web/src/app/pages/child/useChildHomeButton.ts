/**
 * The child home's start and pause button, wired to what lies outside the timer: in hidden mode the
 * window goes away once the timer runs and comes back when it stands, and a pause the settings guard
 * asks for the parent PIN (the parent session the check opens is ended at once).
 */
import { useState } from 'react';
import { useChildTimer } from '@/features/timer/hooks/useChildTimer';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { authApi } from '@/features/auth/api/authApi';
import { windowApi } from '@/features/window/api/windowApi';
import { useParentPinPrompt } from '@/features/pin/hooks/useParentPinPrompt';

export function useChildHomeButton() {
  const settings = useSettingsStore((s) => s.settings);
  const isPinSet = useAuthStore((s) => s.isPinSet);
  const [pauseOpen, setPauseOpen] = useState(false);
  const hiddenHandling = settings.hiddenMode && settings.onboardingCompleted && isPinSet;

  const { toggle, stopAfterPin } = useChildTimer({
    pauseRequiresPin: settings.pauseRequiresPin,
    onStarted: () => {
      if (hiddenHandling) windowApi.hideWindow().catch((error: unknown) => console.error('Failed to hide window:', error));
    },
    onPaused: () => {
      if (hiddenHandling) windowApi.showWindow().catch((error: unknown) => console.error('Failed to show window:', error));
    },
    askPinToPause: () => {
      pausePin.reset();
      setPauseOpen(true);
    },
  });
  const pausePin = useParentPinPrompt(
    (pin) => useAuthStore.getState().verifyPin(pin),
    async () => {
      authApi.endParentSession().catch(() => undefined);
      setPauseOpen(false);
      await stopAfterPin();
    },
  );

  return { toggle, pausePin, pauseOpen, closePause: () => setPauseOpen(false) };
}
