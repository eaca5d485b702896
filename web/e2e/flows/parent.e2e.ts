/** The parent's way in: the PIN, the recovery by the secret answer, the tray's Parent Panel, and the lock-out. */
import { describe, expect, it } from 'vitest';
import { eventually } from '../support/agent';
import { arrangeFamily, PARENT_PIN, SECRET_ANSWER } from '../support/arrange';
import { openFromHeader } from '../support/parent';
import { useSuite } from '../support/suite';
import { tr } from '../../src/i18n/tr';

const NEW_PIN = '135790';
/** The tray's labels in the interface's starting language (app/tray.cpp). */
const TRAY_PARENT_PANEL = 'Ebeveyn Paneli';

describe('the parent PIN', () => {
  const suite = useSuite({ trayHost: true });

  it('the right PIN opens parent mode from the child header, and back in child mode the parent is out', async () => {
    const { agent } = suite;
    await arrangeFamily(agent, { profiles: ['Ada'], active: 'Ada' });
    await agent.waitForPath('/child');
    await agent.click('Ada');
    await agent.click(tr.child.dashboard.parentPanel);
    await agent.waitForPath('/pin-entry');
    await agent.typePin(PARENT_PIN);
    await agent.waitForPath('/parent');
    await agent.byText(tr.parent.dashboard.childMode);
    // A parent-only command with a PIN too short to be stored: refused for the length while the
    // session lasts, for the session once it has ended.
    const shortPin = () => agent.invoke('setup_pin', { pin: '1', secretQuestion: 'q', secretAnswer: 'a' });
    await expect(shortPin()).rejects.toThrow('invalid_pin_length');
    await agent.driver.executeScript('window.__e2eParentPage = true');
    await agent.click(tr.parent.dashboard.childMode);
    await agent.waitForPath('/child');
    await agent.byText('Ada');
    // The child's home is a new document, which holds nothing of the parent's pages.
    expect(await agent.driver.executeScript('return window.__e2eParentPage === undefined')).toBe(true);
    await expect(shortPin()).rejects.toThrow('parent_auth_required');
  });

  it('a forgotten PIN is reset with the secret answer, and the new PIN works', async () => {
    const { agent } = suite;
    await agent.driver.get('holvanta://localhost/pin-recovery');
    await agent.byText(tr.pin.secretQuestion.questions.pet);
    await agent.type('[data-testid="recovery-answer"]', 'Tekir');
    await agent.pressEnter('[data-testid="recovery-answer"]');
    await agent.byText(tr.pin.recovery.incorrectAnswer);
    await agent.type('[data-testid="recovery-answer"]', `  ${SECRET_ANSWER.toUpperCase()} `);
    await agent.click(tr.common.confirm);
    await agent.byText(tr.pin.recovery.newPin);
    await agent.typePin(NEW_PIN);
    await agent.click(tr.common.next);
    await agent.byText(tr.pin.recovery.confirmNewPin);
    await agent.typePin(NEW_PIN);
    await agent.click(tr.common.confirm);
    await agent.waitForPath('/pin-entry');
    await agent.typePin(NEW_PIN);
    await agent.waitForPath('/parent');
  });

  it("the tray's Parent Panel opens the parent's side in the page, and keeps a parent in on a used-up day", async () => {
    const { agent, trayHost } = suite;
    // The choice is carried out in the page: a reload would take the marker with it.
    const markPage = () => agent.driver.executeScript('window.__e2eSamePage = true');
    const inPageAt = (path: string) =>
      eventually(`the page to reach ${path} in place`, async () =>
        (await agent.path()) === path && (await agent.driver.executeScript<boolean>('return window.__e2eSamePage === true')),
      );

    await agent.driver.get('holvanta://localhost/child');
    await agent.waitForPath('/child');
    await markPage();
    await trayHost!.choose(TRAY_PARENT_PANEL);
    await inPageAt('/pin-entry');

    // The day is used up; the parent comes in through the expiry screen and goes to change the PIN.
    await agent.invoke('verify_pin_cmd', { pin: NEW_PIN });
    await agent.invoke('set_manual_time', { minutes: 0 });
    await agent.invoke('end_parent_session');
    await agent.reload();
    await agent.waitForPath('/time-expired');
    await agent.click(tr.timeExpired.parentUnlock);
    await agent.typePin(NEW_PIN);
    await agent.waitForPath('/parent');
    await openFromHeader(agent, tr.settings.title, '/parent/settings');
    await agent.click(tr.common.edit);
    await agent.waitForPath('/pin-recovery');
    await markPage();
    await trayHost!.choose(TRAY_PARENT_PANEL);
    await inPageAt('/parent');
    await agent.byText(tr.parent.dashboard.title);
    // Back to child mode loads the child's side anew, which finds the day used up.
    await agent.click(tr.parent.dashboard.childMode);
    await agent.waitForPath('/time-expired');
    // Time again for what follows, which the parent, now out, gives with the PIN.
    await agent.invoke('verify_pin_cmd', { pin: NEW_PIN });
    await agent.invoke('set_manual_time', { minutes: 60 });
    await agent.invoke('end_parent_session');
  });

  it('repeated wrong PINs show the recovery link and then lock the PIN out', async () => {
    const { agent } = suite;
    await agent.driver.get('holvanta://localhost/pin-entry');
    await agent.waitForPath('/pin-entry');
    for (let attempt = 1; attempt <= 3; attempt++) {
      await agent.typePin('000000');
      await agent.byText(tr.pin.entry.incorrect);
      await agent.eventuallyPinEmpty();
    }
    await agent.css('[data-testid="forgot-pin-hint"]');
    const lockedText = tr.pin.entry.locked_other.split('{{count}}')[0].trim();
    for (let attempt = 4; attempt <= 10; attempt++) {
      await agent.typePin('000000');
      await agent.eventuallyPinEmpty();
      if ((await agent.driver.getPageSource()).includes(lockedText)) break;
    }
    await agent.byText(lockedText, { partial: true });
    // Even the right PIN is refused while the lock-out lasts.
    await agent.typePin(NEW_PIN);
    await agent.eventuallyPinEmpty();
    await agent.byText(tr.pin.entry.incorrect);
    expect(await agent.path()).toBe('/pin-entry');
  });
});
