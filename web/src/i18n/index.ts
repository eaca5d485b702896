/**
 * The translation layer: two trees under the namespace "translation", Turkish first and as the
 * fallback. Values are inserted without HTML escaping because every text is rendered as text.
 */
import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import dayjs from 'dayjs';
import 'dayjs/locale/tr';
import 'dayjs/locale/en';
import { tr } from './tr';
import { en } from './en';

export type Language = 'tr' | 'en';

void i18n.use(initReactI18next).init({
  resources: { tr: { translation: tr }, en: { translation: en } },
  lng: 'tr',
  fallbackLng: 'tr',
  ns: ['translation'],
  defaultNS: 'translation',
  interpolation: { escapeValue: false },
  returnNull: false,
  initAsync: false,
  showSupportNotice: false,
});
dayjs.locale('tr');

/** The supported language a setting names: "en" for English, Turkish for anything else. */
export function normaliseLanguage(value: string | null | undefined): Language {
  return value === 'en' ? 'en' : 'tr';
}

/** Switches the texts and the date formatting. */
export function applyLanguage(value: string): void {
  const lang = normaliseLanguage(value);
  if (i18n.language !== lang) void i18n.changeLanguage(lang);
  dayjs.locale(lang);
}

export function currentLanguage(): Language {
  return normaliseLanguage(i18n.language);
}

/** Lookup outside React (stores, toasts). */
export function t(key: string, options?: Record<string, unknown>): string {
  return i18n.t(key, options ?? {}) as string;
}

export { i18n };
