/** A family with an account pairs the device from onboarding with the code from the web panel. */
import { describe, expect, it } from 'vitest';
import { eventually } from '../support/agent';
import { useSuite } from '../support/suite';
import { tr } from '../../src/i18n/tr';

describe('pairing from onboarding', () => {
  const suite = useSuite();

  it('a wrong code is refused with the backend\'s reason and leaves the code to correct', async () => {
    const { agent } = suite;
    await agent.waitForPath('/onboarding');
    await agent.click(tr.onboarding.alreadyHaveAccount);
    await agent.type('[data-testid="pairing-code"]', 'zzz999');
    await agent.click(tr.cloud.pairing.pair);
    await agent.css('.ant-alert-error');
    expect(await (await agent.css('[data-testid="pairing-code"]')).getAttribute('value')).toBe('ZZZ999');
    expect((await suite.backend.state()).devices).toEqual([]);
  });

  it('the code from the web panel pairs the device, completes onboarding and leads on to the PIN set-up', async () => {
    const { agent, backend } = suite;
    await backend.addProfile('child-1', 'Ada');
    await backend.addPairingCode('ABC123', { profileId: 'child-1', childName: 'Ada' });
    await agent.type('[data-testid="pairing-code"]', 'abc123');
    await agent.pressEnter('[data-testid="pairing-code"]');
    await agent.waitForPath('/pin-setup');
    const { devices } = await backend.state();
    expect(devices).toHaveLength(1);
    expect(devices[0].family_id).toBe('family-1');
    await eventually('the agent to store the pairing', async () =>
      (await agent.invoke<{ onboardingCompleted: boolean }>('get_settings')).onboardingCompleted,
    );
  });
});
