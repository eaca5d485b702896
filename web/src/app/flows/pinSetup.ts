/**
 * Finishing the PIN set-up: the PIN and secret question saved (the agent opens the parent session),
 * the family account given the new PIN, onboarding completed, and on a new family's device the
 * child's profile made from the name typed at onboarding and logged in. A failure of any step but
 * the PIN's push stops the sequence and reaches the page.
 */
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { loginProfile } from './login';
import { completeOnboarding } from './onboarding';

export async function finishPinSetup(pin: string, question: string, answer: string): Promise<void> {
  await useAuthStore.getState().setupPin(pin, question, answer);
  await useCloudStore.getState().pushParentPin(pin);
  await completeOnboarding();
  const auth = useAuthStore.getState();
  await auth.loadProfiles();
  const childName = useSettingsStore.getState().settings.childName?.trim();
  if (childName) {
    if (useAuthStore.getState().profiles.length === 0) {
      await auth.createProfile(childName);
      await auth.loadProfiles();
    }
    // The agent's first start made a profile, which naming the child on the onboarding page
    // renamed: that one is the child's and is logged in like a new one.
    const child = useAuthStore.getState().profiles.find((profile) => profile.name === childName);
    if (child && !useAuthStore.getState().activeProfile) await loginProfile(child.id);
  }
  await useSettingsStore.getState().updateSettings({ autoLoginMode: 'last_active' });
}
