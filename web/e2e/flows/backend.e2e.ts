/**
 * What the parent does from the family account reaches the child's window through the backend, and
 * what the child sends reaches the family account. One paired device for the whole file.
 */
import { describe, expect, it } from 'vitest';
import { eventually, type Agent } from '../support/agent';
import { arrangeFamily, PARENT_PIN } from '../support/arrange';
import type { FakeBackend } from '../support/fakeBackend';
import { useSuite } from '../support/suite';
import { tr } from '../../src/i18n/tr';

const CHILD = 'child-1';
/** The doorbell's supervisor looks for new credentials every 30 s. */
const DOORBELL_DEADLINE_MS = 90_000;

let paired = false;

/** Pairs the device for Ada and puts her home on the screen, once for the file. */
async function pairedChild(agent: Agent, backend: FakeBackend): Promise<void> {
  if (!paired) {
    await backend.addProfile(CHILD, 'Ada');
    await backend.addPairingCode('FAM123', { profileId: CHILD, childName: 'Ada' });
    await arrangeFamily(agent);
    const reply = await agent.invoke<{ success: boolean }>('pair_device', {
      request: { code: 'FAM123', supabaseUrl: backend.url, supabaseAnonKey: 'anon-test-key' },
    });
    expect(reply.success).toBe(true);
    await agent.invoke('login_profile', { profileId: CHILD });
    await agent.reload();
    paired = true;
  }
  await agent.waitForPath('/child');
}

/** Rings only once the device listens, so the ring cannot be lost before the join. */
async function ring(agent: Agent, backend: FakeBackend, kind: string): Promise<void> {
  await eventually(
    'the doorbell to connect',
    async () => (await agent.invoke<{ connected: boolean }>('get_realtime_status')).connected,
    DOORBELL_DEADLINE_MS,
  );
  await backend.ring(kind);
}

async function markupInside(agent: Agent, selector: string): Promise<number> {
  return agent.driver.executeScript<number>(
    'return document.querySelectorAll(arguments[0] + " b, " + arguments[0] + " i, " + arguments[0] + " img, " + arguments[0] + " script").length',
    selector,
  );
}

describe('the family account', () => {
  const suite = useSuite();

  it("messages go both ways, and markup in a message is shown as text", async () => {
    const { agent, backend } = suite;
    await pairedChild(agent, backend);

    const fromParent = '<b>Yemek</b> hazır <img src=x onerror="document.title=1">';
    await backend.sendMessage(CHILD, fromParent, 'Anne');
    await ring(agent, backend, 'messages');
    await agent.click(tr.child.messages.button);
    await agent.byText(fromParent);
    await agent.byText('Anne');
    expect(await markupInside(agent, '[data-testid="message-list"]')).toBe(0);

    const fromChild = '<i>Geliyorum</i> & <script>document.title = 2</script>';
    await agent.type('[data-testid="message-input"]', fromChild);
    await agent.pressEnter('[data-testid="message-input"]');
    await eventually('the family account to hold the child message', async () =>
      (await backend.table<{ sender: string; body: string }>('messages')).some((m) => m.sender === 'child' && m.body === fromChild),
    );
    await agent.byText(fromChild);
    await agent.byText(tr.child.messages.sent, { partial: true });
    expect(await markupInside(agent, '[data-testid="message-list"]')).toBe(0);
    // The panel was open when the parent's message came: the family account hears it was read.
    await eventually('the read to reach the family account', async () =>
      (await backend.table<{ sender: string; read_at: string | null }>('messages')).some((m) => m.sender === 'parent' && m.read_at),
    );
    expect(await agent.driver.getTitle()).not.toMatch(/^[12]$/);
    await (await agent.css('.ant-modal-close')).click();
  });

  it("a time request sent from the child's widget and approved by the parent reaches the widget", async () => {
    const { agent, backend } = suite;
    await pairedChild(agent, backend);
    await agent.click(tr.child.dashboard.askParent);
    await agent.byText(tr.child.request.howMuch);
    await agent.click(tr.child.request.minutesOption_other.replace('{{count}}', '30'));
    await agent.click(tr.child.request.reasons.homework);
    await agent.click(tr.child.request.send);
    await agent.byText(tr.child.request.sent);
    await agent.byText(tr.child.request.waitingShort);

    const [request] = await eventually('the request in the family account', async () => {
      const rows = await backend.table<{ id: string; status: string }>('time_requests');
      return rows.length > 0 ? rows : null;
    });
    expect(request).toMatchObject({ child_id: CHILD, requested_minutes: 30, reason: tr.child.request.reasons.homework, status: 'pending' });

    await backend.answerTimeRequest(request.id, 'approved');
    await ring(agent, backend, 'requests');
    await agent.byText(tr.child.request.approved_other.replace('{{count}}', '30'), { deadlineMs: 60_000 });
    await agent.byText(tr.child.dashboard.askParent);
    const extra = await agent.driver.executeScript<string | null>(
      `const row = [...document.querySelectorAll('.ledger-row')].find((r) => r.querySelector('.ledger-label')?.textContent === arguments[0]);
       return row ? row.querySelector('.ledger-value').textContent : null;`,
      tr.parent.dashboard.extraTime,
    );
    expect(extra).toBe('+ 30 dakika');
    await eventually('the approval to be marked applied', async () =>
      (await backend.table<{ id: string; applied?: boolean }>('time_requests')).some((r) => r.id === request.id && r.applied),
    );
  });

  it("a lock set in the family account shows the lock screen with the parent's message as text; the PIN lifts it", async () => {
    const { agent, backend } = suite;
    await pairedChild(agent, backend);

    const message = '<b>Ders</b> zamanı <img src=x>';
    await backend.setChildSettings(CHILD, { screen_locked: true, screen_lock_message: message, screen_locked_at: new Date().toISOString() });
    await ring(agent, backend, 'settings');
    await agent.waitForPath('/locked', 60_000);
    expect(await (await agent.css('[data-testid="lock-message"]')).getText()).toBe(message);
    expect(await markupInside(agent, '[data-testid="lock-message"]')).toBe(0);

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
    // The unlock is told to the family account, so the next pull does not lock again.
    await eventually('the family account to hear of the unlock', async () =>
      (await backend.requests()).some((r) => r.target.endsWith('/rpc/device_clear_screen_lock')),
    );
  });
});
