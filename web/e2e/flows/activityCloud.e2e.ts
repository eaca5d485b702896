/**
 * The activity page against the real desktop: an application the home's desktop entries name is
 * found by a scan and closed from its row. The cloud page's whole round: pair, sync on demand and
 * disconnect, each seen by the fake family account.
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { By } from 'selenium-webdriver';
import { eventually, type Agent } from '../support/agent';
import { arrangeFamily } from '../support/arrange';
import { enterParentMode, goBy, openFromHeader } from '../support/parent';
import { useSuite } from '../support/suite';
import { tr } from '../../src/i18n/tr';

/**
 * The visible button whose whole text is `text` (labels and titles may say the same), once no
 * dialog is still zooming in, so the click made on it lands where it aims.
 */
async function button(agent: Agent, text: string) {
  await agent.dialogsStill();
  return eventually(`button "${text}"`, async () => {
    for (const element of await agent.driver.findElements(By.xpath(`//button[normalize-space(.)='${text}']`))) {
      if ((await element.isDisplayed()) && (await element.isEnabled())) return element;
    }
    return null;
  });
}

describe('the activity and cloud pages', () => {
  const suite = useSuite();
  const started: ChildProcess[] = [];
  afterAll(() => {
    for (const child of started) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  });

  it('a scan lists an application of the desktop entries, and its row closes the running program', async () => {
    const { agent } = suite;
    await arrangeFamily(agent, { profiles: ['Ada'], active: 'Ada' });

    // A program with a desktop entry of its own: the entry's id is the program's file name.
    const bin = join(agent.root, 'bin');
    mkdirSync(bin, { recursive: true });
    const program = join(bin, 'holvsleeper');
    copyFileSync('/bin/sleep', program);
    const entries = join(agent.root, 'data', 'applications');
    mkdirSync(entries, { recursive: true });
    writeFileSync(join(entries, 'holvsleeper.desktop'), `[Desktop Entry]\nType=Application\nName=Uykucu\nExec=${program} 600\n`);
    const child = spawn(program, ['600'], { stdio: 'ignore' });
    started.push(child);
    const exited = new Promise<NodeJS.Signals | null>((resolve) => child.once('exit', (_code, signal) => resolve(signal)));

    await enterParentMode(agent);
    await openFromHeader(agent, tr.parent.activity.title, '/parent/activity');
    await (await button(agent, tr.parent.activity.refreshInstalled)).click();
    await agent.byText(tr.parent.activity.installedRefreshed_other.split('{{count}}')[1].trim(), { partial: true });
    await agent.type(`input[placeholder="${tr.common.search}"]`, 'uykucu');
    await agent.byText('Uykucu');

    // The parent reads the application's name; no id of the agent's is shown where a name exists.
    expect(await agent.driver.executeScript<boolean>('return document.body.innerText.includes("mac:bundle:")')).toBe(false);
    const killLabel = `${tr.parent.activity.kill} Uykucu`;
    await (await agent.css(`button[aria-label="${killLabel}"]`)).click();
    await agent.byText(tr.parent.activity.killed.replace('{{name}}', 'Uykucu'));
    expect(await exited).toBe('SIGKILL');
    // Closed once more, it is not running: it says so, not that it could not be closed.
    await (await agent.css(`button[aria-label="${killLabel}"]`)).click();
    await agent.byText(tr.parent.activity.notRunning.replace('{{name}}', 'Uykucu'));
  });

  it('the cloud page pairs the device, syncs on demand and disconnects it', async () => {
    const { agent, backend } = suite;
    await backend.addProfile('child-1', 'Ada');
    await backend.addPairingCode('ACT123', { profileId: 'child-1', childName: 'Ada' });
    await enterParentMode(agent);
    await goBy(agent, '[data-testid="open-cloud"]', '/parent/cloud');
    await agent.type('[data-testid="pairing-code"]', 'act123');
    await agent.click(tr.cloud.pairing.pair);
    await agent.byText(tr.cloud.pairing.success);
    await eventually('the backend to know the device', async () => (await backend.state()).devices.length === 1);
    await agent.byText(tr.cloud.connected);

    const syncsBefore = (await backend.requests()).filter((r) => r.target.includes('/rpc/device_get_config')).length;
    await (await button(agent, tr.cloud.status.syncNow)).click();
    await agent.byText(tr.cloud.status.syncSuccess);
    await eventually('the sync to reach the backend', async () =>
      (await backend.requests()).filter((r) => r.target.includes('/rpc/device_get_config')).length > syncsBefore,
    );
    await eventually('the page to show when it last synced', async () =>
      (await (await agent.css('[data-testid="last-sync"]')).getText()) !== tr.cloud.status.never,
    );

    await (await button(agent, tr.cloud.status.disconnect)).click();
    await (await button(agent, tr.common.confirm)).click();
    await agent.byText(tr.cloud.notConnected);
    await eventually('the backend to forget the device', async () => (await backend.state()).devices.length === 0);
    expect(await agent.invoke<{ isRegistered: boolean }>('get_device_config')).toMatchObject({ isRegistered: false });
  });
});
