/**
 * Every page of the child's side in Turkish and English at the main window's size, written under
 * the build tree (HOLVANTA_E2E_OUT) to be looked at when a page changes; nothing is compared.
 */
import { describe, expect, it } from 'vitest';
import type { Agent } from '../support/agent';
import { arrangeFamily, PARENT_PIN } from '../support/arrange';
import { useSuite } from '../support/suite';
import { en } from '../../src/i18n/en';
import { tr } from '../../src/i18n/tr';

const TEXTS = { tr, en } as const;
type Lang = keyof typeof TEXTS;

async function inLanguage(agent: Agent, lang: Lang): Promise<void> {
  await agent.invoke('update_settings', { settings: { language: lang } });
  await agent.reload();
}

async function visit(agent: Agent, path: string): Promise<void> {
  await agent.driver.get(`holvanta://localhost${path}`);
  await agent.waitForPath(path);
}

describe('screenshots of the pages', () => {
  const suite = useSuite();

  it('onboarding and PIN set-up', async () => {
    const { agent } = suite;
    for (const lang of ['tr', 'en'] as const) {
      const t = TEXTS[lang];
      await inLanguage(agent, lang);
      await visit(agent, '/onboarding');
      await agent.byText(t.onboarding.welcome.title);
      await agent.screenshot(`onboarding-welcome-${lang}`);
      await agent.click(t.onboarding.welcome.newUser);
      await agent.byText(t.onboarding.features.timeControl);
      await agent.screenshot(`onboarding-features-${lang}`);
      for (let slide = 0; slide < 3; slide++) await agent.click(t.common.next);
      await agent.byText(t.onboarding.childName.title);
      await agent.screenshot(`onboarding-child-name-${lang}`);
      await visit(agent, '/onboarding');
      await agent.click(t.onboarding.alreadyHaveAccount);
      await agent.byText(t.cloud.pairing.title);
      await agent.screenshot(`onboarding-pairing-${lang}`);
      await visit(agent, '/pin-setup');
      await agent.byText(t.pin.setup.title);
      expect(await agent.titledElements(), `onboarding and PIN set-up in ${lang}`).toEqual([]);
      await agent.screenshot(`pin-setup-${lang}`);
    }
  });

  it('profiles, the child home with its dialogs, PIN entry and recovery, and the expiry screen', async () => {
    const { agent } = suite;
    // No automatic login: each language's pass logs out and reloads at the profile choice, where the
    // default mode would log the last active child in again.
    await arrangeFamily(agent, { profiles: ['Ada', 'Can'], settings: { autoLoginMode: 'specific' } });
    for (const lang of ['tr', 'en'] as const) {
      const t = TEXTS[lang];
      await inLanguage(agent, lang);
      await agent.invoke('logout_profile').catch(() => undefined);
      await visit(agent, '/profiles');
      await agent.byText(t.profile.whoIsWatching);
      await agent.screenshot(`profiles-${lang}`);
      await agent.click('Ada');
      await agent.waitForPath('/child');
      await agent.byText(t.child.dashboard.timeLedger);
      await agent.screenshot(`child-home-${lang}`);
      await agent.click(t.child.dashboard.askParent);
      await agent.byText(t.child.request.howMuch);
      expect(await agent.titledElements(), `the request form in ${lang}`).toEqual([]);
      await agent.screenshot(`child-request-form-${lang}`);
      await agent.click(t.common.cancel);
      await agent.click(t.child.messages.button);
      await agent.byText(t.child.messages.title);
      expect(await agent.titledElements(), `the child's home and messages in ${lang}`).toEqual([]);
      await agent.screenshot(`child-messages-${lang}`);
      await visit(agent, '/pin-entry');
      await agent.byText(t.pin.entry.description);
      await agent.screenshot(`pin-entry-${lang}`);
      await visit(agent, '/pin-recovery');
      await agent.byText(t.pin.recovery.description);
      await agent.screenshot(`pin-recovery-${lang}`);
    }
    await agent.invoke('verify_pin_cmd', { pin: PARENT_PIN });
    // Ada's own settings: the expiry screen with its countdown and both action buttons.
    await agent.invoke('update_settings', { settings: { timeExpiredAction: 'logout', showExpiredActionButtons: true } });
    await agent.invoke('set_manual_time', { minutes: 0 });
    await agent.invoke('end_parent_session');
    for (const lang of ['tr', 'en'] as const) {
      await inLanguage(agent, lang);
      await agent.waitForPath('/time-expired');
      await agent.byText(TEXTS[lang].timeExpired.title);
      await agent.screenshot(`time-expired-${lang}`);
    }
  });
});
