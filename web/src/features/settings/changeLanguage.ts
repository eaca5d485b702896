import { applyLanguage, t } from '@/i18n';
import { toast } from '@/lib/toast';
import { useSettingsStore } from './stores/settingsStore';

/** The language applies at once, without Save: stored, switched, and said. */
export async function changeLanguage(lang: string): Promise<void> {
  try {
    await useSettingsStore.getState().setLanguage(lang);
    applyLanguage(lang);
    toast.success(t('common.success'));
  } catch (error) {
    console.error('Failed to change language:', error);
    toast.error(t('errors.generic'));
  }
}
