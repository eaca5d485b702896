import { i18n } from '@/i18n';
import { SECRET_QUESTIONS } from './pinRules';

/**
 * The Turkish labels of the questions as earlier versions worded them (addressing the parent as
 * "siz"): a question stored with one of them is still known.
 */
const EARLIER_LABELS: Readonly<Record<string, string>> = {
  'İlk evcil hayvanınızın adı neydi?': 'pet',
  'İlkokul öğretmeninizin adı neydi?': 'school',
  'Doğduğunuz şehir hangisi?': 'city',
  'En sevdiğiniz kitap hangisi?': 'book',
  'En sevdiğiniz film hangisi?': 'movie',
};

/** The stored question as the parent should read it: a known key (or one of its labels in either language) in the current language, else the stored text. */
export function questionLabel(stored: string | null, t: (key: string) => string): string {
  if (stored === null) return '...';
  const text = stored.trim();
  for (const key of SECRET_QUESTIONS) {
    const labelKey = `pin.secretQuestion.questions.${key}`;
    const labels = ['tr', 'en'].map((lng) => i18n.t(labelKey, { lng }));
    if (text === key || labels.includes(text) || EARLIER_LABELS[text] === key) return t(labelKey);
  }
  return text;
}
