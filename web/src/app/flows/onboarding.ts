import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { recordFunnelEvent } from '@/features/usage/api/funnel';

/** Marks onboarding done; a failure to save is passed to the page. */
export async function completeOnboarding(): Promise<void> {
  await useSettingsStore.getState().updateSettings({ onboardingCompleted: true });
  recordFunnelEvent('onboarding_complete');
}
