/** What the build tells the suite (see tests/e2e/CMakeLists.txt). */
export interface E2ESettings {
  program: string;
  fakeBackend: string;
  backendPort: number;
  outDir: string;
  webDriver: string;
}

function required(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the suite through ctest (make test)`);
  return value;
}

export function settings(): E2ESettings {
  return {
    program: required('HOLVANTA_E2E_PROGRAM'),
    fakeBackend: required('HOLVANTA_E2E_FAKE_BACKEND'),
    backendPort: Number(required('HOLVANTA_E2E_BACKEND_PORT')),
    outDir: required('HOLVANTA_E2E_OUT'),
    webDriver: process.env.WEBKIT_WEBDRIVER ?? 'WebKitWebDriver',
  };
}
