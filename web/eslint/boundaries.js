/**
 * Import boundaries of the web interface, as two ESLint rules.
 *
 * Areas of src/: app, each folder of features/ on its own, lib, i18n, config, styles, overlays,
 * test, and main.tsx. An import is resolved (relative, or through the "@/" alias) to the area it
 * lands in, and the importing area must be allowed to use it:
 *   - app may use every feature and the shared areas; features use only themselves and the shared
 *     areas (lib, i18n, config, styles, components), never another feature; lib uses neither
 *     features nor app; components use only the shared areas below them.
 *   - An import that leaves its own area is written with "@/", so the boundary shows in the text.
 *   - `invoke` of lib/bridge is imported only by a feature's api/ folder: components, hooks and
 *     stores reach the agent through their feature's api module.
 * Test files may also use src/test (the fake agent and harness); src/test may use everything.
 * A third rule refuses import cycles anywhere in src/ (inside app/ as well as between areas).
 */
import fs from 'node:fs';
import path from 'node:path';

const SHARED = ['lib', 'i18n', 'config', 'styles', 'components'];

/** Which areas each area may import, besides itself. */
const ALLOWED = {
  main: ['app', ...SHARED],
  app: ['features', ...SHARED],
  features: SHARED,
  lib: ['i18n', 'config'],
  i18n: ['config'],
  config: [],
  styles: [],
  // Building blocks of the interface's look that every screen shares (cards, setting rows).
  components: ['lib', 'i18n', 'config', 'styles'],
  overlays: [],
  test: ['*'],
};

/** The area of a path inside src/ ("features/auth" keeps its feature), or null outside src/. */
export function areaOf(srcRelative) {
  if (srcRelative.startsWith('..') || path.isAbsolute(srcRelative)) return null;
  const parts = srcRelative.split(path.sep);
  if (parts.length === 1) return parts[0].startsWith('main.') ? 'main' : parts[0];
  if (parts[0] === 'features') return parts.length > 2 ? `features/${parts[1]}` : 'features';
  return parts[0];
}

const kind = (area) => (area.startsWith('features/') ? 'features' : area);
const isTestFile = (file) => /\.test\.[jt]sx?$/.test(file);

function resolveTarget(source, file, srcRoot) {
  if (source.startsWith('@/')) return { absolute: path.join(srcRoot, source.slice(2)), viaAlias: true };
  if (source.startsWith('.')) return { absolute: path.resolve(path.dirname(file), source.split('?')[0]), viaAlias: false };
  return null;
}

/** Why `from` may not import `to`, or null when it may. */
export function boundaryProblem(fromArea, toArea, { testFile = false } = {}) {
  if (fromArea === toArea) return null;
  if (toArea === 'test' && (testFile || fromArea === 'test')) return null;
  const allowed = ALLOWED[kind(fromArea)] ?? [];
  if (allowed.includes('*') || allowed.includes(kind(toArea))) return null;
  return `${fromArea} may not import ${toArea}`;
}

function srcRootOf(context) {
  const settings = context.settings?.holvanta ?? {};
  return path.resolve(context.cwd ?? process.cwd(), settings.srcRoot ?? 'src');
}

const importBoundaries = {
  meta: {
    type: 'problem',
    docs: { description: 'Keeps imports inside the allowed edges between areas of src/' },
    schema: [],
    messages: {
      boundary: '{{problem}} ("{{source}}").',
      alias: 'Import from another area through "@/" ("{{source}}").',
    },
  },
  create(context) {
    const file = context.filename;
    const srcRoot = srcRootOf(context);
    const fromArea = areaOf(path.relative(srcRoot, file));
    if (!fromArea) return {};
    const check = (node) => {
      const source = node.source?.value;
      if (typeof source !== 'string') return;
      const target = resolveTarget(source, file, srcRoot);
      if (!target) return;
      const toArea = areaOf(path.relative(srcRoot, target.absolute));
      if (!toArea) return;
      if (toArea !== fromArea && !target.viaAlias) {
        context.report({ node: node.source, messageId: 'alias', data: { source } });
        return;
      }
      const problem = boundaryProblem(fromArea, toArea, { testFile: isTestFile(file) });
      if (problem) context.report({ node: node.source, messageId: 'boundary', data: { problem, source } });
    };
    return { ImportDeclaration: check, ExportNamedDeclaration: check, ExportAllDeclaration: check, ImportExpression: check };
  },
};

const invokeInApi = {
  meta: {
    type: 'problem',
    docs: { description: "Only a feature's api/ folder calls the bridge's invoke" },
    schema: [],
    messages: { invoke: "Call the agent through the feature's api module, not the bridge's invoke." },
  },
  create(context) {
    const file = context.filename;
    const srcRoot = srcRootOf(context);
    const relative = path.relative(srcRoot, file);
    const parts = relative.split(path.sep);
    const inApi = parts[0] === 'features' && parts[2] === 'api';
    if (inApi || relative === path.join('lib', 'bridge.test.ts')) return {};
    const fromBridge = (node) => {
      const target = typeof node.source?.value === 'string' && resolveTarget(node.source.value, file, srcRoot);
      return Boolean(target) && path.relative(srcRoot, target.absolute).replace(/\.ts$/, '') === path.join('lib', 'bridge');
    };
    const exposesInvoke = (spec) =>
      spec.type === 'ImportNamespaceSpecifier' ||
      (spec.type === 'ImportSpecifier' && spec.imported.name === 'invoke') ||
      (spec.type === 'ExportSpecifier' && spec.local.name === 'invoke');
    const check = (node) => {
      if (!fromBridge(node)) return;
      if (node.type === 'ExportAllDeclaration') context.report({ node, messageId: 'invoke' });
      for (const spec of node.specifiers ?? []) if (exposesInvoke(spec)) context.report({ node: spec, messageId: 'invoke' });
    };
    return { ImportDeclaration: check, ExportNamedDeclaration: check, ExportAllDeclaration: check };
  },
};

// The import graph of src/, read from the files on disk once per lint run: module -> the modules
// it imports at run time (type-only imports make no cycle). Specifiers are "@/..." or relative.
const SOURCE_EXTENSIONS = ['.ts', '.tsx', '/index.ts', '/index.tsx'];
const IMPORT_SPECIFIERS = /^\s*(?:import|export)\s+(?!type\b)(?:[^'";]*?\sfrom\s+)?['"]([^'"]+)['"]/gm;

function resolveModule(source, fromFile, srcRoot) {
  const target = resolveTarget(source, fromFile, srcRoot);
  if (!target) return null;
  if (/\.(tsx?|css)$/.test(target.absolute)) return fs.existsSync(target.absolute) ? target.absolute : null;
  for (const extension of SOURCE_EXTENSIONS) {
    const candidate = target.absolute + extension;
    if (fs.existsSync(candidate)) return candidate;
  }
  return null;
}

const graphs = new Map();
function importsOf(file, srcRoot) {
  let graph = graphs.get(srcRoot);
  if (!graph) graphs.set(srcRoot, (graph = new Map()));
  if (!graph.has(file)) {
    let text = '';
    try {
      text = fs.readFileSync(file, 'utf8');
    } catch {
      /* not a module on disk */
    }
    const targets = [...text.matchAll(IMPORT_SPECIFIERS)].map((m) => resolveModule(m[1], file, srcRoot)).filter(Boolean);
    graph.set(file, targets);
  }
  return graph.get(file);
}

/** Whether `start` leads back to `file` through the graph. */
function reaches(start, file, srcRoot) {
  const seen = new Set();
  const stack = [start];
  while (stack.length > 0) {
    const next = stack.pop();
    if (next === file) return true;
    if (seen.has(next)) continue;
    seen.add(next);
    stack.push(...importsOf(next, srcRoot));
  }
  return false;
}

const noCycle = {
  meta: {
    type: 'problem',
    docs: { description: 'No module imports one that leads back to it' },
    schema: [],
    messages: { cycle: 'Import cycle: "{{source}}" leads back to this module.' },
  },
  create(context) {
    const file = context.filename;
    const srcRoot = srcRootOf(context);
    if (!areaOf(path.relative(srcRoot, file))) return {};
    const check = (node) => {
      if (node.importKind === 'type' || node.exportKind === 'type') return;
      const source = node.source?.value;
      if (typeof source !== 'string') return;
      const target = resolveModule(source, file, srcRoot);
      if (target && reaches(target, file, srcRoot)) context.report({ node: node.source, messageId: 'cycle', data: { source } });
    };
    return { ImportDeclaration: check, ExportNamedDeclaration: check, ExportAllDeclaration: check };
  },
};

export const boundaries = {
  meta: { name: 'holvanta-boundaries' },
  rules: { 'import-boundaries': importBoundaries, 'invoke-in-api': invokeInApi, 'no-cycle': noCycle },
};
