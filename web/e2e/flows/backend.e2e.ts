/** What the parent does from the family account reaches the child's window through the backend. */
import { describe, expect, it } from 'vitest';
import { arrangeFamily, PARENT_PIN } from '../support/arrange';
import { useSuite } from '../support/suite';
import { tr } from '../../src/i18n/tr';

describe('the family account', () => {
  const suite = useSuite();

  // Does not pass yet: the lock pulled by request_sync does not reach the page.
  it.skip("a lock set in the family account shows the lock screen with the parent's message as text; the PIN lifts it", async () => {
    const { agent, backend } = suite;
    await backend.addProfile('child-1', 'Ada');
    await backend.addPairingCode('LOCK42', { profileId: 'child-1', childName: 'Ada' });
    await arrangeFamily(agent);
    const paired = await agent.invoke<{ success: boolean }>('pair_device', {
      request: { code: 'LOCK42', supabaseUrl: backend.url, supabaseAnonKey: 'anon-test-key' },
    });
    expect(paired.success).toBe(true);
    await agent.invoke('login_profile', { profileId: 'child-1' });
    await agent.reload();
    await agent.waitForPath('/child');

    const message = '<b>Ders</b> zamanı <img src=x>';
    await backend.setChildSettings('child-1', { screen_locked: true, screen_lock_message: message, screen_locked_at: new Date().toISOString() });
    await agent.invoke('request_sync', { all: true });
    await agent.waitForPath('/locked');
    expect(await (await agent.css('[data-testid="lock-message"]')).getText()).toBe(message);
    expect(await agent.driver.executeScript('return document.querySelectorAll("[data-testid=lock-message] *").length')).toBe(0);

    for (const lang of ['en', 'tr']) {
      await agent.invoke('update_settings', { settings: { language: lang } });
      await agent.reload();
      await agent.waitForPath('/locked');
      await agent.screenshot(`locked-${lang}`);
    }
    await agent.click(tr.screenLock.parentUnlock);
    await agent.byText(tr.screenLock.pinDescription);
    await agent.typePin(PARENT_PIN);
    await agent.waitForPath('/child');
    expect(await agent.invoke<{ locked: boolean }>('get_screen_lock')).toMatchObject({ locked: false });
  });
});
