/**
 * One agent (program, driver, temporary home) and one fake backend for a test file, and the
 * failure report: the page's screenshot path and the agent's log tail.
 */
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { Agent } from './agent';
import { FakeBackend, updateSourceEnv, type UpdateRelease } from './fakeBackend';
import { TrayHost } from './trayHost';

export interface Suite {
  agent: Agent;
  backend: FakeBackend;
  /** The update feed the agent takes its updates from, when the suite has one. */
  updateFeed?: FakeBackend;
  /** The desktop's tray the agent's icon registers with, when the suite has one. */
  trayHost?: TrayHost;
}

export interface SuiteOptions {
  /** A release on an update feed of the suite's own; without it the agent has no feed. */
  updateRelease?: UpdateRelease;
  /** A tray on a private session bus, whose menu the suite can click. */
  trayHost?: boolean;
}

export function useSuite(options: SuiteOptions = {}): Suite {
  const suite = {} as Suite;
  beforeAll(async () => {
    suite.backend = await FakeBackend.start();
    if (options.updateRelease) {
      suite.updateFeed = await FakeBackend.start({ updateRelease: options.updateRelease });
      // The agent could install the release over its own file: it runs a copy.
      suite.agent = await Agent.start({ env: updateSourceEnv(suite.updateFeed.feed!), ownCopy: true });
    } else if (options.trayHost) {
      suite.trayHost = await TrayHost.start();
      suite.agent = await Agent.start({ env: suite.trayHost.env() });
    } else {
      suite.agent = await Agent.start();
    }
  });
  beforeEach((context) => {
    context.onTestFailed(async () => {
      if (!suite.agent) return;
      console.error(`\n[e2e] ${context.task.name} failed\n${await suite.agent.failureReport(context.task.name)}`);
    });
  });
  afterAll(async () => {
    await suite.agent?.stop();
    await suite.backend?.stop();
    await suite.updateFeed?.stop();
    await suite.trayHost?.stop();
  });
  return suite;
}
