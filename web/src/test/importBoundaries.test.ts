import { describe, expect, it } from 'vitest';
import { ESLint } from 'eslint';

const eslint = new ESLint();

/** The rules of ours that the real configuration reports for `code` placed at `file`. */
async function boundaryFindings(file: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: file });
  return result.messages
    .map((m) => (m.fatal ? `fatal: ${m.message}` : (m.ruleId ?? '')))
    .filter((id) => id.startsWith('holvanta/') || id.startsWith('fatal'));
}

describe('import boundaries', () => {
  it.each([
    ['a feature importing another feature', 'src/features/auth/stores/x.ts', "import { useCloudStore } from '@/features/cloud/stores/cloudStore';", ['holvanta/import-boundaries']],
    ['a feature leaving itself by a relative path', 'src/features/auth/stores/x.ts', "import { cloudApi } from '../../cloud/api/cloudApi';", ['holvanta/import-boundaries']],
    ['lib importing a feature', 'src/lib/x.ts', "import { todayLimit } from '@/features/timer/budget';", ['holvanta/import-boundaries']],
    ['lib importing app', 'src/lib/x.ts', "export { AppRoot } from '@/app/AppRoot';", ['holvanta/import-boundaries']],
    ['an overlay page importing the app kit', 'src/overlays/x.ts', "import { toast } from '@/lib/toast';", ['holvanta/import-boundaries']],
    ['production code importing the test kit', 'src/features/timer/stores/x.ts', "import { FakeAgent } from '@/test/fakeAgent';", ['holvanta/import-boundaries']],
    ['a store calling the bridge', 'src/features/timer/stores/x.ts', "import { invoke } from '@/lib/bridge';", ['holvanta/invoke-in-api']],
    ['app calling the bridge', 'src/app/x.tsx', "import * as bridge from '@/lib/bridge';", ['holvanta/invoke-in-api']],
    ['a feature within itself', 'src/features/auth/stores/x.ts', "import { authApi } from '../api/authApi';", []],
    ['a feature using the shared areas', 'src/features/auth/stores/x.ts', "import { t } from '@/i18n';\nimport { toast } from '@/lib/toast';", []],
    ['app composing features', 'src/app/x.ts', "import { useCloudStore } from '@/features/cloud/stores/cloudStore';\nimport { authApi } from '@/features/auth/api/authApi';", []],
    ['an api module calling the bridge', 'src/features/timer/api/x.ts', "import { invoke } from '@/lib/bridge';", []],
    ['app listening to events', 'src/app/x.ts', "import { listen } from '@/lib/bridge';", []],
    ['a test using the test kit', 'src/features/timer/stores/x.test.ts', "import { FakeAgent } from '@/test/fakeAgent';", []],
    ['a module importing one that imports it', 'src/features/timer/duration.ts', "import { useDurationText } from './useDurationText';", ['holvanta/no-cycle']],
    ['an import that does not lead back', 'src/lib/wholeNumber.ts', "import { agentErrorKey } from '@/lib/agentErrors';", []],
    ['a type-only import back', 'src/features/timer/duration.ts', "import type { useDurationText } from './useDurationText';", []],
  ])('%s', async (_label, file, code, expected) => {
    await expect(boundaryFindings(file, `${code}\nexport {};\n`)).resolves.toEqual(expected);
  });
});
