/**
 * Reads the agent's command table (src/app/command_table.cpp) as text: each row names a command,
 * where it runs and its argument keys, e.g.
 *     row<add_time>("add_time", Main, {"minutes"}),
 */

export interface NativeCommand {
  name: string;
  runs: 'Main' | 'Task';
  keys: string[];
}

/** The source with comments blanked out; string and character literals are kept as they are. */
function withoutComments(source: string): string {
  let out = '';
  for (let i = 0; i < source.length; i++) {
    const c = source[i];
    if (c === '"' || c === "'") {
      const start = i;
      for (i++; i < source.length && source[i] !== c; i++) if (source[i] === '\\') i++;
      out += source.slice(start, i + 1);
    } else if (source.startsWith('//', i)) {
      while (i < source.length && source[i] !== '\n') i++;
      out += '\n';
    } else if (source.startsWith('/*', i)) {
      const end = source.indexOf('*/', i + 2);
      i = end < 0 ? source.length : end + 1;
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

const literals = (text: string) => [...text.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);

export function parseCommandTable(source: string): NativeCommand[] {
  const text = withoutComments(source);
  const rows: NativeCommand[] = [];
  for (const m of text.matchAll(/\(\s*"([a-z0-9_]+)"\s*,\s*(?:\w+::)?(Main|Task)\s*,\s*\{([^{}]*)\}\s*\)/g)) {
    rows.push({ name: m[1], runs: m[2] as NativeCommand['runs'], keys: literals(m[3]) });
  }
  return rows;
}

/** What the interface can send that the agent's table does not name: one line per fault. */
export function unknownToTable(sent: Map<string, string[]>, table: NativeCommand[]): string[] {
  const rows = new Map(table.map((row) => [row.name, row]));
  const problems: string[] = [];
  for (const [name, keys] of sent) {
    const row = rows.get(name);
    if (!row) {
      problems.push(`command ${name} is not in the agent's table`);
      continue;
    }
    for (const key of keys) if (!row.keys.includes(key)) problems.push(`command ${name} sends "${key}", which its row does not name`);
  }
  return problems;
}

/** The body each built row names: `row<body>("name", ...)`. */
export function parseRowBodies(source: string): Map<string, string> {
  const text = withoutComments(source);
  return new Map([...text.matchAll(/row<(\w+)>\(\s*"([a-z0-9_]+)"/g)].map((m) => [m[2], m[1]]));
}

/** A parameter the page sends, as a command body declares it. */
export interface NativeParam {
  kind: 'string' | 'integer' | 'number' | 'boolean' | 'object';
  /** `std::optional`: the key may be absent or null. */
  optional: boolean;
  declared: string;
}

/** The values the dispatcher supplies itself; every other parameter comes from the page. */
const INJECTED = /\b(AppHandle|AppState|ActivityMonitor)\b/;

function kindOf(type: string): NativeParam['kind'] {
  if (/\bstd::string(_view)?\b/.test(type)) return 'string';
  if (/\bbool\b/.test(type)) return 'boolean';
  if (/\b(u?int(8|16|32|64)_t|int|long)\b/.test(type)) return 'integer';
  if (/\b(double|float)\b/.test(type)) return 'number';
  return 'object';
}

/**
 * The page's parameters of `body` as the headers declare it (`Result<Json> body(...)`), in order;
 * null when no header declares it.
 */
export function nativeParams(headers: string[], body: string): NativeParam[] | null {
  for (const header of headers) {
    const text = withoutComments(header);
    const match = new RegExp(`Result<Json>\\s+${body}\\s*\\(([^)]*)\\)\\s*;`).exec(text);
    if (!match) continue;
    const params = match[1].split(',').map((p) => p.replace(/\s+/g, ' ').trim()).filter(Boolean);
    return params
      .filter((p) => !INJECTED.test(p))
      .map((declared) => {
        const optional = /std::optional</.test(declared);
        return { kind: kindOf(declared.replace(/std::optional<([^>]*)>/, '$1')), optional, declared };
      });
  }
  return null;
}
