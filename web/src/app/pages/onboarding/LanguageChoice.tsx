import { Select } from 'antd';
import { applyLanguage, normaliseLanguage } from '@/i18n';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { untitled } from '@/lib/untitled';

/** The language of the whole interface, switched at once and saved. */
export function LanguageChoice() {
  const language = normaliseLanguage(useSettingsStore((s) => s.settings.language));
  const chooseLanguage = (lang: string) => {
    applyLanguage(lang);
    useSettingsStore
      .getState()
      .setLanguage(lang)
      .catch((error: unknown) => console.error('Failed to save the language:', error));
  };
  return (
    <Select
      className="onboarding-language"
      style={{ width: 120 }}
      value={language}
      onChange={chooseLanguage}
      options={untitled([
        { value: 'tr', label: 'Türkçe' },
        { value: 'en', label: 'English' },
      ])}
      aria-label="language"
    />
  );
}
