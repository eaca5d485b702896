import { expect, it } from 'vitest';
import { windowApi } from './windowApi';
import appConfig from '../../../../../src/config/app_config.hpp?raw';

it('the interface reports the version the agent is built with', async () => {
  const native = /kVersion\s*=\s*"([^"]+)"/.exec(appConfig)?.[1];
  expect(native).toBeTruthy();
  await expect(windowApi.appVersion()).resolves.toBe(native);
});
