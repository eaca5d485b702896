/**
 * Ways through the parent's side: parent mode lives in the page, so every reload asks for the PIN
 * again, and the parent's pages are reached through their links, never by loading their path.
 */
import type { WebElement } from 'selenium-webdriver';
import { eventually, type Agent } from './agent';
import { PARENT_PIN } from './arrange';

export async function enterParentMode(agent: Agent): Promise<void> {
  await agent.driver.get('holvanta://localhost/pin-entry');
  await agent.waitForPath('/pin-entry');
  // The digits go where the focus is: put it in the first box before typing.
  await (await agent.css('.pin-input input')).click();
  await agent.typePin(PARENT_PIN);
  await agent.waitForPath('/parent');
}

/**
 * Does something to the element `selector` finds, again if the page replaced the element in the
 * meantime (a form that re-renders while its profile's settings arrive).
 */
export async function withElement(agent: Agent, selector: string, action: (element: WebElement) => Promise<unknown>): Promise<void> {
  await eventually(`${selector} to take the action`, async () => {
    try {
      await action(await agent.css(selector));
      return true;
    } catch (error) {
      if (String(error).includes('not found') || String(error).includes('stale')) return null;
      throw error;
    }
  });
}

/** Clicks until the page is at `path` (a click during a re-render can miss). */
export async function goBy(agent: Agent, selector: string, path: string): Promise<void> {
  await eventually(`the way to ${path}`, async () => {
    if ((await agent.path()) === path) return true;
    await withElement(agent, selector, (element) => element.click());
    return (await agent.path()) === path || null;
  });
}

/** Follows a link of the parent header, named by its tooltip. */
export async function openFromHeader(agent: Agent, label: string, path: string): Promise<void> {
  await goBy(agent, `header button[aria-label="${label}"]`, path);
}
