/** A child's day: choosing the profile, the running countdown and the end of the allowance. */
import { describe, expect, it } from 'vitest';
import { eventually } from '../support/agent';
import { arrangeFamily, PARENT_PIN } from '../support/arrange';
import { useSuite } from '../support/suite';
import { tr } from '../../src/i18n/tr';

describe("a child's day", () => {
  const suite = useSuite();

  it('the child picks a profile, starts the timer and sees the countdown run', async () => {
    const { agent } = suite;
    await arrangeFamily(agent, { profiles: ['Ada', 'Can'] });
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
    // The home fits the window it opens in: a scroll bar, even for a pixel, animates at each pointer move.
    const overflow = await agent.driver.executeScript<number>('const m = document.querySelector("main"); return m.scrollHeight - m.clientHeight');
    expect(overflow).toBe(0);
  });

  it('when the allowance runs out the expiry screen takes over; its log-out reaches the platform, and a refused one leaves the cover', async () => {
    const { agent } = suite;
    // The parent takes away all but the last part of a minute while the child has paused (a running
    // page would push its own count); the page learns of it when it loads again, and the countdown
    // runs out while the child watches.
    await agent.click(tr.child.dashboard.pause);
    await agent.byText(tr.child.dashboard.start);
    const { remainingMinutes } = await agent.invoke<{ remainingMinutes: number }>('get_daily_state');
    await agent.invoke('verify_pin_cmd', { pin: PARENT_PIN });
    await agent.invoke('reduce_time', { minutes: Math.ceil(remainingMinutes) - 1 });
    await agent.invoke('update_settings', {
      settings: { timeExpiredAction: 'logout', timeExpiredCountdownMinutes: 2, showExpiredActionButtons: true },
    });
    await agent.invoke('end_parent_session');
    await agent.reload();
    await agent.waitForPath('/child');
    await agent.click(tr.child.dashboard.start);
    await agent.byText(tr.child.dashboard.pause);
    await agent.waitForPath('/time-expired', 90_000);
    await agent.byText(tr.timeExpired.title);
    expect(await (await agent.css('[data-testid="expiry-countdown"]')).getText()).toMatch(/^[12]:\d\d$/);
    await agent.click(tr.timeExpired.logoutButton);
    await agent.waitForLog('[Platform] log-out requested; recorded only');
    // This build's system never logs out: the refusal is logged, and the cover ends the day and says so.
    await agent.waitForLog('[Timer] the log-out was refused (recorded only); the full-screen cover ends the day');
    await agent.byText(tr.timeExpired.logoutFailed);
    expect(await agent.path()).toBe('/time-expired');
    expect(await agent.invoke<{ isActive: boolean }>('get_daily_state')).toMatchObject({ isActive: false });
  });
});
