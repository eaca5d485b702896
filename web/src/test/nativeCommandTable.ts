/**
 * Reads the agent's command table (src/app/command_table.cpp) as text: each row names a command,
 * where it runs and its argument keys, e.g.
 *     row<add_time>("add_time", Main, {"minutes"}),
 *     unbuilt("kill_app", Task, {"spec"}),
 * Rows of the older form `{"add_time", Main, H | S, {i32("minutes")}, cmd::add_time},` are read
 * too while the table moves to the new one.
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

/** The text between the brace at `open` and its partner. */
function braced(text: string, open: number): string {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === '"') {
      for (i++; i < text.length && text[i] !== '"'; i++) if (text[i] === '\\') i++;
    } else if (text[i] === '{') depth++;
    else if (text[i] === '}' && --depth === 0) return text.slice(open + 1, i);
  }
  throw new Error(`unbalanced braces after offset ${open}`);
}

/** The elements of a list, split at its top-level commas. */
function elements(list: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (c === '"') {
      for (i++; i < list.length && list[i] !== '"'; i++) if (list[i] === '\\') i++;
    } else if ('({'.includes(c)) depth++;
    else if (')}'.includes(c)) depth--;
    else if (c === ',' && depth === 0) {
      parts.push(list.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(list.slice(start));
  return parts.map((part) => part.trim()).filter((part) => part !== '');
}

export function parseCommandTable(source: string): NativeCommand[] {
  const text = withoutComments(source);
  const rows: NativeCommand[] = [];
  for (const m of text.matchAll(/\(\s*"([a-z0-9_]+)"\s*,\s*(?:\w+::)?(Main|Task)\s*,\s*\{([^{}]*)\}\s*\)/g)) {
    rows.push({ name: m[1], runs: m[2] as NativeCommand['runs'], keys: literals(m[3]) });
  }
  // Older rows: {"name", Main, flags, {arg("key"), {"key", ...}}, body}; each argument's key is its
  // first string literal.
  for (const m of text.matchAll(/\{\s*"([a-z0-9_]+)"\s*,\s*(?:\w+::)?(Main|Task)\s*,[^,{}]*,\s*\{/g)) {
    const args = braced(text, (m.index ?? 0) + m[0].length - 1);
    rows.push({ name: m[1], runs: m[2] as NativeCommand['runs'], keys: elements(args).map((arg) => literals(arg)[0] ?? arg) });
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
