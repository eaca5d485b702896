import { expect, it } from 'vitest';
import { windowApi } from './windowApi';
import packageJson from '../../../../package.json';

// The agent's version is generated from the package's (see the top CMakeLists.txt).
it('the interface reports the version the agent is built with', async () => {
  expect(packageJson.version).toMatch(/^\d+\.\d+\.\d+/);
  await expect(windowApi.appVersion()).resolves.toBe(packageJson.version);
});
