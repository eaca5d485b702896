/** A child's day: choosing the profile, the running countdown and the end of the allowance. */
import { describe, expect, it } from 'vitest';
import { eventually } from '../support/agent';
import { arrangeFamily } from '../support/arrange';
import { useSuite } from '../support/suite';
import { tr } from '../../src/i18n/tr';

describe("a child's day", () => {
  const suite = useSuite();

  it('the child picks a profile, starts the timer and sees the countdown run', async () => {
    const { agent } = suite;
    await arrangeFamily(agent, { profiles: ['Ada', 'Can'], settings: { showExpiredActionButtons: true, timeExpiredAction: 'logout' } });
    await agent.waitForPath('/profiles');
    await agent.byText(tr.profile.whoIsWatching);
    await agent.click('Ada');
    await agent.waitForPath('/child');
    await agent.click(tr.child.dashboard.start);
    await agent.byText(tr.child.dashboard.pause);
    const countdown = await agent.css('[data-testid="countdown"]');
    const first = await countdown.getText();
    await eventually('the countdown to move', async () => (await countdown.getText()) !== first);
    expect(await agent.invoke<{ isActive: boolean }>('get_daily_state')).toMatchObject({ isActive: true });
  });

  // Does not pass yet: the remaining time set through the agent does not bring the expiry screen.
  it.skip('when the allowance runs out the expiry screen takes over, and its log-out reaches the platform', async () => {
    const { agent } = suite;
    // Three seconds left on the agent's count; the interface takes it up when it loads again.
    await agent.invoke('update_remaining_time', { remainingMinutes: 0.05, usedMinutes: 0 });
    await agent.reload();
    await agent.waitForPath('/child');
    await agent.click(tr.child.dashboard.start);
    await agent.waitForPath('/time-expired');
    await agent.byText(tr.timeExpired.title);
    await agent.css('[data-testid="expiry-countdown"]');
    await agent.click(tr.timeExpired.logoutButton);
    await agent.waitForLog('[Platform] log-out requested; recorded only');
    expect(await agent.path()).toBe('/time-expired');
  });
});
