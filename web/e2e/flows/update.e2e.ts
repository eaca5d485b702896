/**
 * What the parent sees of an update, with the agent taking its updates from a feed of the suite's
 * own over HTTPS: a newer release is offered in the dashboard's dialog and on the settings page, and
 * putting it off leaves the agent running without downloading anything; a feed with nothing newer
 * is reported as up to date. Installing is the window tests' part (gui.self_update).
 */
import { beforeAll, describe, expect, it } from 'vitest';
import { By, eventually, type Agent } from '../support/agent';
import { arrangeFamily } from '../support/arrange';
import { enterParentMode, goBy, openFromHeader } from '../support/parent';
import { useSuite } from '../support/suite';
import { tr } from '../../src/i18n/tr';
import packageJson from '../../package.json';

const RUNNING = packageJson.version;
const NEWER = RUNNING.replace(/\d+$/, (patch) => String(Number(patch) + 1));
const NOTES = 'Daha hızlı açılış\nSaat düzeltmesi';

/** The text of the update dialog's body while it is shown; null when it is not. */
async function dialogText(agent: Agent): Promise<string | null> {
  for (const body of await agent.driver.findElements(By.css('[data-testid="update-dialog-body"]')))
    if (await body.isDisplayed()) return body.getText();
  return null;
}

/** What the settings page's update row shows once it holds `description`: title, description and button. */
async function updateRow(agent: Agent, description: string): Promise<string> {
  await openFromHeader(agent, tr.settings.title, '/parent/settings');
  return eventually(`the update row to say "${description}"`, async () => {
    const shown = await agent.driver.executeScript<string>(
      `const row = [...document.querySelectorAll('.setting-row')].find((r) => r.querySelector('strong')?.textContent === arguments[0]);
       return row ? row.innerText : '';`,
      tr.settings.app.update,
    );
    return shown.includes(description) ? shown : null;
  });
}

describe('updates on the parent pages', () => {
  const suite = useSuite({ updateRelease: { version: NEWER, notes: NOTES } });
  beforeAll(() => arrangeFamily(suite.agent, { profiles: ['Ada'], active: 'Ada', settings: { autoUpdate: false } }));

  it('a newer release is offered by the dialog and the settings row, and putting it off downloads nothing', async () => {
    const { agent, updateFeed } = suite;
    await enterParentMode(agent);

    // The dashboard checks a moment after it opens and offers the release with its notes.
    const offered = await eventually('the update dialog to open', () => dialogText(agent));
    await agent.byText(tr.updater.available);
    expect(offered).toContain(tr.updater.availableDesc);
    expect(offered).toContain(`${tr.updater.version}: ${NEWER}`);
    expect(offered).toContain(NOTES);
    await agent.click(tr.updater.later);
    await eventually('the dialog to close', async () => (await dialogText(agent)) === null);

    expect(await updateRow(agent, tr.settings.app.updateDescAvailable.replace('{{version}}', NEWER))).toContain(tr.updater.updateNow);

    // A new visit of the dashboard offers it again; its close mark puts it off as well.
    await goBy(agent, 'button[aria-label="back"]', '/parent');
    await eventually('the update dialog to open again', () => dialogText(agent));
    await (await agent.css('.ant-modal-close')).click();
    await eventually('the dialog to close', async () => (await dialogText(agent)) === null);

    expect(await agent.invoke<{ autoUpdate: boolean }>('get_settings')).toMatchObject({ autoUpdate: false });
    expect(await agent.path()).toBe('/parent');
    const asked = (await updateFeed!.requests()).map((request) => request.target);
    expect(asked).toContain('/latest.json');
    expect(asked.filter((target) => target.endsWith('.tar.gz'))).toEqual([]);
  });

  it('a feed with nothing newer shows the agent up to date with its running version', async () => {
    const { agent, updateFeed } = suite;
    await updateFeed!.announce(RUNNING);
    await enterParentMode(agent);
    expect(await updateRow(agent, `${tr.settings.app.updateDescUpToDate} (${RUNNING})`)).toContain(tr.updater.check);
  });
});
