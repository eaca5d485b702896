/**
 * What the interface costs while nothing happens, on the real window: the PIN page waiting for its
 * digits and the child's home after the parent has been through the parent's pages cost what the
 * child's home costs on a fresh start. Measured as the wake-ups of the engine's threads in the agent
 * process (the display link, the drawing of frames), against the child's home fresh in the same run;
 * and the memory the web processes hold, which after the parent's pages comes back to the fresh
 * home's once the engine next checks its budget.
 */
import { describe, expect, it } from 'vitest';
import { DEADLINE_MS, eventually, type Agent } from '../support/agent';
import { arrangeFamily, PARENT_PIN } from '../support/arrange';
import { openFromHeader } from '../support/parent';
import { useSuite } from '../support/suite';
import { wakeupsOver, type Wakeups } from '../support/wakeups';
import { webProcessesMb } from '../support/memory';
import { tr } from '../../src/i18n/tr';

const WINDOW_MS = 2000;

function agentPid(agent: Agent): number {
  const pid = agent.programPid();
  if (pid === undefined) throw new Error('the agent process is not running');
  return pid;
}

/** The style rules the document holds (the UI kit writes each component's into it). */
function styleRules(agent: Agent): Promise<number> {
  return agent.driver.executeScript<number>(
    'let n = 0; for (const sheet of document.styleSheets) n += sheet.cssRules.length; return n',
  );
}

/**
 * The quietest of three windows: what the page costs at rest, without the odd busy moment; and the
 * least memory its web processes held at the end of one, before or after a collection.
 */
async function atRest(pid: number): Promise<{ wakeups: Wakeups; memoryMb: number }> {
  const windows: Wakeups[] = [];
  let memoryMb = Infinity;
  for (let i = 0; i < 3; i++) {
    windows.push(await wakeupsOver(pid, WINDOW_MS));
    memoryMb = Math.min(memoryMb, webProcessesMb(pid));
  }
  return { wakeups: windows.reduce((a, b) => (b.engine < a.engine ? b : a)), memoryMb };
}

/**
 * The engine checks its web processes' memory against their budget every 30 seconds; a check must
 * have come and done its work, and on a loaded machine the first may come before the old document
 * is gone. The old in-place change never came down, however long it waited.
 */
const MEMORY_DEADLINE_MS = 100_000;
/**
 * The fresh home reads 72-98 MB (less once the engine has checked it). The parent's pages left
 * 97-130 MB (25-55 MB over the fresh home of the same run), for as long as the home stayed, while
 * the page changed in place; now a check brings the home back to 10-15 MB over it. The margin sits
 * between the two, so that a loaded machine's spread does not fail a sound page.
 */
const MEMORY_MARGIN_MB = 20;

async function eventuallyAsLightAs(pid: number, freshMb: number): Promise<void> {
  let last = NaN;
  await eventually(
    "the web processes to let go of the parent's pages",
    async () => {
      last = webProcessesMb(pid);
      return last <= freshMb + MEMORY_MARGIN_MB;
    },
    MEMORY_DEADLINE_MS,
  ).catch((error: unknown) => {
    throw new Error(`${String(error)}: the web processes hold ${last.toFixed(1)} MB, the fresh child's home ${freshMb.toFixed(1)} MB`);
  });
}

/**
 * Waits until a window of the engine's wake-ups is within a generous margin of the fresh child's
 * home (twice as many, or ten more a second): a page left busy never gets there.
 */
async function eventuallyAsQuietAs(pid: number, fresh: Wakeups, what: string): Promise<void> {
  const limit = Math.max(2 * fresh.engine, fresh.engine + 10);
  let last: Wakeups | null = null;
  await eventually(
    what,
    async () => {
      last = await wakeupsOver(pid, WINDOW_MS);
      return last.engine <= limit;
    },
    DEADLINE_MS,
  ).catch((error: unknown) => {
    throw new Error(
      `${String(error)}: the engine's threads woke ${last?.engine.toFixed(1)} times a second (limit ${limit.toFixed(1)}; ` +
        `fresh ${fresh.engine.toFixed(1)}); by thread now ${JSON.stringify(last?.byThread)}, fresh ${JSON.stringify(fresh.byThread)}`,
    );
  });
}

describe('the interface at rest', () => {
  const suite = useSuite();

  it("the PIN page waits, and the child's home after the parent's pages rests, as quietly and as light as a fresh child's home", async () => {
    const { agent } = suite;
    await arrangeFamily(agent, { profiles: ['Ada'], active: 'Ada' });
    await agent.driver.get('holvanta://localhost/child');
    await agent.waitForPath('/child');
    await agent.settled();
    const pid = agentPid(agent);
    const { wakeups: fresh, memoryMb: freshMb } = await atRest(pid);
    const freshRules = await styleRules(agent);

    // In place, as the parent comes: each document the page loads leaves some memory with the engine.
    await agent.click('Ada');
    await agent.click(tr.child.dashboard.parentPanel);
    await agent.waitForPath('/pin-entry');
    const inPinBox = () => agent.driver.executeScript<boolean>('return !!document.activeElement?.matches(".pin-input input")');
    await eventually('the focus in the first PIN box', inPinBox);
    // Taller than the window, the page would show a scroll bar, which the engine animates for
    // seconds at every change of focus.
    const fits = await agent.driver.executeScript<boolean>('return document.scrollingElement.scrollHeight <= innerHeight');
    expect(fits, 'the PIN page fits its window').toBe(true);
    await eventuallyAsQuietAs(pid, fresh, 'the PIN page to wait quietly with the focus in its box');
    expect(await inPinBox(), 'the focus still in the PIN box').toBe(true);

    await agent.typePin(PARENT_PIN);
    await agent.waitForPath('/parent');
    await openFromHeader(agent, tr.settings.title, '/parent/settings');
    await openFromHeader(agent, tr.statistics.title, '/parent/statistics');
    await agent.css('[data-testid="usage-chart"], .ant-empty');
    await agent.click(tr.parent.dashboard.childMode);
    await agent.waitForPath('/child');
    await eventuallyAsQuietAs(pid, fresh, "the child's home to rest after the parent's pages");
    // What only the parent's pages used is let go: the styles of their components.
    expect(await styleRules(agent)).toBeLessThan(freshRules + 100);
    await eventuallyAsLightAs(pid, freshMb);
  });
});
