/** A new family: onboarding, the parent PIN and the child's first profile, in the real window. */
import { describe, expect, it } from 'vitest';
import { useSuite } from '../support/suite';
import { tr } from '../../src/i18n/tr';

const PIN = '482913';

describe('a new family sets the agent up', () => {
  const suite = useSuite();

  it('a first start opens onboarding, which leads through the PIN set-up to the child home', async () => {
    const { agent } = suite;
    await agent.waitForPath('/onboarding');
    await agent.byText(tr.onboarding.welcome.title);
    await agent.click(tr.onboarding.welcome.newUser);
    for (let slide = 0; slide < 3; slide++) await agent.click(tr.common.next);
    await agent.type('[data-testid="child-name"]', 'Ada');
    await agent.pressEnter('[data-testid="child-name"]');

    await agent.waitForPath('/pin-setup');
    await agent.typePin(PIN);
    await agent.click(tr.common.next);
    await agent.byText(tr.pin.setup.confirmPin);
    // A confirmation that differs: the boxes empty and take the focus again for the next try.
    await agent.typePin('111111');
    await agent.click(tr.common.next);
    await agent.byText(tr.pin.setup.mismatch);
    await agent.typePin(PIN);
    await agent.click(tr.common.next);
    await (await agent.css('[data-testid="secret-question"] .ant-select-selector')).click();
    await agent.click(tr.pin.secretQuestion.questions.pet);
    // An answer of spaces is no answer.
    await agent.type('[data-testid="secret-answer"]', '   ');
    const finish = await (await agent.byText(tr.common.finish)).findElement({ xpath: 'ancestor::button[1]' });
    expect(await finish.isEnabled()).toBe(false);
    await agent.type('[data-testid="secret-answer"]', 'Pamuk');
    await agent.click(tr.common.finish);

    // The child named on the way is the device's one profile, logged in.
    await agent.waitForPath('/child');
    await agent.byText(tr.child.dashboard.greeting.replace('{{name}}', 'Ada'));
    // The device has no family: the child's messages say at once that they cannot be sent.
    await agent.click(tr.child.messages.button);
    await agent.byText(tr.child.messages.unpaired);
    await agent.type('[data-testid="message-input"]', 'geliyorum');
    await agent.pressEnter('[data-testid="message-input"]');
    await agent.byText(tr.child.messages.notConnected, { partial: true });
    expect(await agent.driver.executeScript<boolean>(`return document.body.innerText.includes(${JSON.stringify(tr.child.messages.sending)})`)).toBe(false);
    // A new store had nothing to migrate, and says nothing of it.
    expect(agent.outputTail(Infinity)).not.toContain('Migrated existing settings');
    expect(await agent.invoke('is_pin_set')).toBe(true);
    expect(await agent.invoke<Array<{ name: string }>>('get_profiles')).toMatchObject([{ name: 'Ada' }]);
    expect(await agent.invoke<{ name: string } | null>('get_active_profile')).toMatchObject({ name: 'Ada' });
    expect(await agent.invoke<{ onboardingCompleted: boolean }>('get_settings')).toMatchObject({ onboardingCompleted: true });
  });

  it('the next start goes straight to the child home of the last profile', async () => {
    const { agent } = suite;
    await agent.restart();
    await agent.waitForPath('/child');
    await agent.byText(tr.child.dashboard.greeting.replace('{{name}}', 'Ada'));
  });
});
