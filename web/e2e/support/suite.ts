/**
 * One agent (program, driver, temporary home) and one fake backend for a test file, and the
 * failure report: the page's screenshot path and the agent's log tail.
 */
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { Agent } from './agent';
import { FakeBackend } from './fakeBackend';

export interface Suite {
  agent: Agent;
  backend: FakeBackend;
}

export function useSuite(): Suite {
  const suite = {} as Suite;
  beforeAll(async () => {
    suite.backend = await FakeBackend.start();
    suite.agent = await Agent.start();
  });
  beforeEach((context) => {
    context.onTestFailed(async () => {
      if (!suite.agent) return;
      console.error(`\n[e2e] ${context.task.name} failed\n${await suite.agent.failureReport(context.task.name)}`);
    });
  });
  afterAll(async () => {
    await suite.agent?.stop();
    suite.backend?.stop();
  });
  return suite;
}

