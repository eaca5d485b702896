/**
 * The parent's pages on the real window: the settings the parent saves reach the child's home, the
 * statistics show a week the family account reports, the cloud page pairs, and the feedback form
 * checks what it sends. Ends with every parent page in both languages.
 */
import { describe, expect, it } from 'vitest';
import { By, Key, eventually, type Agent } from '../support/agent';
import { arrangeFamily } from '../support/arrange';
import { enterParentMode, goBy, openFromHeader, withElement } from '../support/parent';
import { useSuite } from '../support/suite';
import { en } from '../../src/i18n/en';
import { tr } from '../../src/i18n/tr';

const TEXTS = { tr, en } as const;
type Texts = (typeof TEXTS)[keyof typeof TEXTS];

/** Selects the whole text of an input and types over it, then leaves it. */
async function retype(agent: Agent, selector: string, text: string): Promise<void> {
  await withElement(agent, selector, async (input) => {
    await input.click();
    await agent.driver.executeScript('arguments[0].select()', input);
    await input.sendKeys(text, Key.TAB);
  });
}

/** The value the child's ledger shows next to `label`. */
async function ledgerValue(agent: Agent, label: string): Promise<string | null> {
  return agent.driver.executeScript<string | null>(
    `const row = [...document.querySelectorAll('.ledger-row')].find((r) => r.querySelector('.ledger-label')?.textContent === arguments[0]);
     return row ? row.querySelector('.ledger-value').textContent : null;`,
    label,
  );
}

/** The child's home as it starts, from what the agent holds. */
async function openChildHome(agent: Agent): Promise<void> {
  await agent.driver.get('holvanta://localhost/child');
  await agent.waitForPath('/child');
}

async function save(agent: Agent): Promise<void> {
  await withElement(agent, 'button[data-testid="save-bottom"]', (button) => button.click());
}

describe("the parent's pages", () => {
  const suite = useSuite();

  it("the daily limit and then the weekly schedule the parent saves are what the child's home counts", async () => {
    const { agent } = suite;
    const ids = await arrangeFamily(agent, { profiles: ['Ada'], active: 'Ada' });
    await enterParentMode(agent);
    await agent.css(`[data-testid="profile-${ids.get('Ada')}"][aria-pressed="true"]`);
    const limitInput = `input[aria-label="${tr.parent.timeSettings.dailyLimit}"]`;
    await eventually('the form to hold the stored limit', async () => (await (await agent.css(limitInput)).getAttribute('value')) === '120');
    await retype(agent, limitInput, '90');
    await save(agent);
    await eventually('the agent to store the limit', async () => (await agent.invoke<number>('get_today_limit_minutes')) === 90);
    await openChildHome(agent);
    await eventually('the child home to show 90 minutes', async () => (await ledgerValue(agent, tr.child.dashboard.todayLimit)) === '1 saat 30 dakika');

    // Today's day in the weekly schedule: Home takes its slider to 0, each step right adds 15.
    await enterParentMode(agent);
    await withElement(agent, `button[aria-label="${tr.parent.timeSettings.useWeeklySchedule}"]`, (toggle) => toggle.click());
    const today = new Date().getDay();
    await withElement(agent, `[data-testid="day-${today}"] .ant-slider-handle`, (handle) =>
      handle.sendKeys(Key.HOME, Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_RIGHT),
    );
    await save(agent);
    await eventually("the agent to take today's scheduled limit", async () => (await agent.invoke<number>('get_today_limit_minutes')) === 45);
    await openChildHome(agent);
    await eventually('the child home to show 45 minutes', async () => (await ledgerValue(agent, tr.child.dashboard.todayLimit)) === '45 dakika');
  });

  it('the feedback form refuses a blank message and an address without a domain', async () => {
    const { agent } = suite;
    await enterParentMode(agent);
    await openFromHeader(agent, tr.feedback.title, '/parent/feedback');
    await agent.byText(tr.feedback.errors.not_paired);
    await agent.type('textarea', '   ');
    await agent.type('input[type="email"]', 'veli@ornek');
    await (await agent.css('textarea')).click();
    await agent.byText(tr.feedback.errors.invalid_email);
    const submit = await agent.byText(tr.feedback.submit);
    expect(await (await submit.findElement({ xpath: 'ancestor::button[1]' })).isEnabled()).toBe(false);
  });

  it("the settings page's update row says that this build's updates are not set up, on opening and after a check", async () => {
    const { agent } = suite;
    await enterParentMode(agent);
    await openFromHeader(agent, tr.settings.title, '/parent/settings');
    await agent.byText(tr.updater.notConfigured);
    await agent.click(tr.updater.check);
    // The button spins from the click until the agent answers.
    await eventually('the check to be answered', async () => (await agent.driver.findElements(By.css('.ant-btn-loading'))).length === 0);
    await agent.byText(tr.updater.notConfigured);
    const shown = await agent.driver.executeScript<string>('return document.body.innerText');
    expect(shown).not.toContain(tr.updater.checkFailed);
  });

  it('the cloud page pairs the device, and the statistics then show the week the family account reports', async () => {
    const { agent, backend } = suite;
    await backend.addProfile('child-1', 'Ada');
    await backend.addPairingCode('PAR123', { profileId: 'child-1', childName: 'Ada' });
    await enterParentMode(agent);
    await goBy(agent, '[data-testid="open-cloud"]', '/parent/cloud');
    await agent.type('[data-testid="pairing-code"]', 'par123');
    await agent.click(tr.cloud.pairing.pair);
    await agent.byText(tr.cloud.pairing.success);
    await eventually('the backend to know the device', async () => (await backend.state()).devices.length === 1);

    // A scripted week: 30, 45, 60, 0, 90, 120 and 15 minutes, today last.
    const minutes = [30, 45, 60, 0, 90, 120, 15];
    const day = (back: number) => {
      const d = new Date();
      d.setDate(d.getDate() - back);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    };
    await backend.script('/rest/v1/rpc/device_get_child_usage', {
      body: { success: true, days: minutes.map((m, i) => ({ date: day(6 - i), minutes: m })) },
    });
    await openFromHeader(agent, tr.statistics.title, '/parent/statistics');
    await agent.click(tr.common.daily);
    // 360 minutes over seven days: 6 hours in all, 51 minutes a day.
    await agent.byText('6sa');
    await agent.byText('51dk');
    const rows = await agent.driver.executeScript<string[]>(
      `return [...document.querySelectorAll('[data-testid="usage-table"] tr')].map((r) => r.lastElementChild.textContent)`,
    );
    expect(rows).toEqual(['30dk', '45dk', '1sa', '0dk', '1sa 30dk', '2sa', '15dk']);
  });

  it('every parent page in both languages', async () => {
    const { agent } = suite;
    const pages: Array<[string, string, (t: Texts) => string, (t: Texts) => string]> = [
      ['dashboard', '/parent', (t) => t.parent.dashboard.dashboardBtn, (t) => t.parent.dashboard.title],
      ['activity', '/parent/activity', (t) => t.parent.activity.title, (t) => t.parent.activity.currentApp],
      ['statistics', '/parent/statistics', (t) => t.statistics.title, (t) => t.statistics.overview],
      ['settings', '/parent/settings', (t) => t.settings.title, (t) => t.settings.account.title],
      ['feedback', '/parent/feedback', (t) => t.feedback.title, (t) => t.feedback.categoryLabel],
    ];
    for (const lang of ['tr', 'en'] as const) {
      const t = TEXTS[lang];
      await agent.invoke('update_settings', { settings: { language: lang } });
      await agent.reload();
      await enterParentMode(agent);
      for (const [name, path, link, marker] of pages) {
        await openFromHeader(agent, link(t), path);
        await agent.byText(marker(t));
        expect(await agent.titledElements(), `${name} in ${lang}`).toEqual([]);
        await agent.screenshot(`parent-${name}-${lang}`);
      }
      await openFromHeader(agent, t.parent.dashboard.dashboardBtn, '/parent');
      await goBy(agent, '[data-testid="open-cloud"]', '/parent/cloud');
      await agent.byText(t.cloud.title);
      await agent.screenshot(`parent-cloud-${lang}`);
    }
  });
});
