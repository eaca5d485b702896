import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { useTranslation } from 'react-i18next';
import { tr } from './tr';
import { en } from './en';
import { applyLanguage, i18n, t } from './index';

type Tree = { [key: string]: string | Tree };

function leaves(tree: Tree, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [name, value] of Object.entries(tree)) {
    const key = prefix + name;
    if (typeof value === 'string') out.set(key, value);
    else for (const [k, v] of leaves(value, `${key}.`)) out.set(k, v);
  }
  return out;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

describe('language trees', () => {
  const trLeaves = leaves(tr);
  const enLeaves = leaves(en);

  it('have the same keys, no empty text and the same placeholders in both languages', () => {
    // A text with a count has its singular and plural forms in both languages, never a bare form.
    for (const key of trLeaves.keys()) {
      const plural = /_(one|other)$/.exec(key);
      if (plural) expect(trLeaves.has(key.replace(/_(one|other)$/, plural[1] === 'one' ? '_other' : '_one')), key).toBe(true);
      else expect(placeholders(trLeaves.get(key)!), key).not.toContain('count');
    }
    expect([...enLeaves.keys()].sort()).toEqual([...trLeaves.keys()].sort());
    for (const [key, text] of trLeaves) {
      expect(text.trim(), key).not.toBe('');
      expect(enLeaves.get(key)!.trim(), key).not.toBe('');
      expect(placeholders(enLeaves.get(key)!), key).toEqual(placeholders(text));
    }
  });

  it('speak to the reader in Turkish as "sen" throughout, and call activity "Aktivite"', () => {
    // The formal "siz": its possessive and verb endings, and its imperatives.
    const formal = /(iniz|ınız|unuz|ünüz)\b|\b(girin|seçin|gidin|yapın|tıklayın|oluşturun|belirleyin|deneyin|bekleyin|yazın|edin)\b/iu;
    for (const [key, text] of trLeaves) {
      expect(formal.test(text), `${key}: ${text}`).toBe(false);
      expect(/etkinlik/iu.test(text), `${key}: ${text}`).toBe(false);
    }
  });

  it('nest at most four names deep below the namespace', () => {
    for (const key of trLeaves.keys()) expect(key.split('.').length, key).toBeLessThanOrEqual(5);
  });

  it.each([
    ['tr', 'pin.entry.locked', { count: 90 }, 'Çok fazla yanlış deneme. 90 saniye sonra tekrar dene.'],
    ['en', 'pin.entry.locked', { count: 90 }, 'Too many wrong tries. Try again in 90 seconds.'],
    ['en', 'pin.entry.locked', { count: 1 }, 'Too many wrong tries. Try again in 1 second.'],
    ['en', 'child.request.approved', { count: 15 }, 'Great! 15 minutes were added 🎉'],
    ['en', 'child.request.approved', { count: 1 }, 'Great! 1 minute was added 🎉'],
    ['en', 'notifications.timeWarning.message', { count: 1 }, '1 minute until the screen locks. Want to add a few?'],
    ['en', 'notifications.timeWarning.logoutMessage', { count: 5 }, '5 minutes until you are logged out. Want to add a few?'],
    ['tr', 'notifications.timeWarning.shutdownMessage', { count: 1 }, '1 dakika sonra bilgisayar kapanacak. Birkaç dakika eklemek ister misin?'],
    ['en', 'parent.activity.pendingQueue', { count: 1 }, '1 record waiting to be sent'],
    ['en', 'parent.requests.requestedMinutes', { count: 15 }, '15 minutes requested'],
    ['en', 'common.duration.seconds', { count: 1 }, '1 second'],
    ['tr', 'parent.timeSettings.days.0', {}, 'Pazar'],
    ['en', 'pin.entry.sixDigitHint', {}, 'PINs are now 6 digits. If your old PIN is shorter, set a new one with "Forgot PIN" or in the web panel under Settings > Parent PIN Code.'],
    ['tr', 'format.h', {}, 'sa'],
  ])('in %s, %s reads as specified', (lang, key, values, expected) => {
    applyLanguage(lang);
    expect(t(key, values)).toBe(expected);
  });

  it('falls back to Turkish, then to the caller default, then to the key', () => {
    i18n.addResource('tr', 'translation', 'testOnly.trOnly', 'Sadece Türkçe');
    applyLanguage('en');
    expect(t('testOnly.trOnly')).toBe('Sadece Türkçe');
    expect(t('activity.title', { defaultValue: 'Aktivite & Uygulamalar' })).toBe('Aktivite & Uygulamalar');
    expect(t('no.such.key')).toBe('no.such.key');
  });

  it('keeps the line breaks of the pairing how-to', () => {
    expect(tr.cloud.pairing.howToGetDesc.split('\n')).toHaveLength(5);
    expect(en.cloud.pairing.howToGetDesc.split('\n')[1]).toBe('2. Log in to your account');
  });

  it('inserts values as they are and the page renders them as text', () => {
    function Greeting() {
      const { t: translate } = useTranslation();
      return <p data-testid="greeting">{translate('child.dashboard.greeting', { name: '<b>Ada</b>' })}</p>;
    }
    render(<Greeting />);
    const node = screen.getByTestId('greeting');
    expect(node.textContent).toContain('<b>Ada</b>');
    expect(node.querySelector('b')).toBeNull();
  });
});
