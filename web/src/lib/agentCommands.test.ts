import { describe, expect, it } from 'vitest';
import { commandArgKeys, commandArgSpecs, type ArgSpec } from './agentCommands';
import { nativeParams, parseCommandTable, parseRowBodies, unknownToTable, type NativeParam } from '@/test/nativeCommandTable';
import commandTableSource from '../../../src/app/command_table.cpp?raw';

// Every header of the agent: the command bodies are declared in them.
const headers = Object.values(import.meta.glob('../../../src/**/*.hpp', { query: '?raw', import: 'default', eager: true })) as string[];

/** Why a value the page sends as `spec` may be refused by a body that declares `param`, or null. */
function mismatch(key: string, spec: ArgSpec, param: NativeParam): string | null {
  // The page's integers are numbers: a body that reads a fraction takes them too, not the reverse.
  const kindFits = spec.kind === param.kind || (spec.kind === 'integer' && param.kind === 'number');
  if (!kindFits) return `"${key}" is sent as ${spec.kind}, declared ${param.declared}`;
  if ((spec.optional || spec.nullable) && !param.optional) return `"${key}" may be left out or null, declared ${param.declared}`;
  return null;
}

describe('the commands the interface sends', () => {
  it("are all in the agent's command table, with every argument key", () => {
    expect(unknownToTable(commandArgKeys(), parseCommandTable(commandTableSource))).toEqual([]);
  });

  it("send each argument as the kind the agent's body declares, absent or null only where it may be", () => {
    const bodies = parseRowBodies(commandTableSource);
    const table = new Map(parseCommandTable(commandTableSource).map((row) => [row.name, row.keys]));
    const problems: string[] = [];
    for (const [name, args] of commandArgSpecs()) {
      const body = bodies.get(name);
      if (!body) {
        problems.push(`${name}: no row with a body in the table`);
        continue;
      }
      const params = nativeParams(headers, body);
      if (!params) {
        problems.push(`${name}: no declaration of ${body}`);
        continue;
      }
      const keys = table.get(name) ?? [];
      const sent = new Map(args);
      keys.forEach((key, i) => {
        const spec = sent.get(key);
        if (!spec) {
          if (!params[i]?.optional) problems.push(`${name}: "${key}" is required but never sent`);
          return;
        }
        const problem = params[i] ? mismatch(key, spec, params[i]) : `"${key}" has no parameter`;
        if (problem) problems.push(`${name}: ${problem}`);
      });
    }
    expect(problems).toEqual([]);
  });
});

describe('reading the declarations', () => {
  it('takes the page\'s parameters in order, with their kind and whether they are optional', () => {
    const header = `
      // Result<Json> add_time(const AppHandle& app, double minutes);
      Result<Json> add_time(const AppHandle& app, AppState& state, int32_t minutes);
      Result<Json> login_profile(const AppHandle& app, AppState& state, ActivityMonitor& monitor,
                                 std::string_view profile_id, const std::optional<std::string>& pin);
      Result<Json> update_settings(const AppHandle& app, AppState& state, const SettingsUpdate& update);`;
    expect(nativeParams([header], 'add_time')).toEqual([{ kind: 'integer', optional: false, declared: 'int32_t minutes' }]);
    expect(nativeParams([header], 'login_profile')?.map((p) => [p.kind, p.optional])).toEqual([
      ['string', false],
      ['string', true],
    ]);
    expect(nativeParams([header], 'update_settings')?.map((p) => p.kind)).toEqual(['object']);
    expect(nativeParams([header], 'missing')).toBeNull();
    expect(parseRowBodies('row<update_settings_and_tray>("update_settings", Task, {"settings"}),')).toEqual(
      new Map([['update_settings', 'update_settings_and_tray']]),
    );
  });
});

describe('reading the command table', () => {
  const fixture = `
    // row<decoy>("decoy", Main, {"commented"}),
    /* row<decoy_block>("decoy_block", Task, {}), */
    const std::vector<Row> rows = {
        row<add_time>("add_time", Main, {"minutes"}),
        row<kill_app>("kill_app", Task, {"spec"}),
        row<record_app_event>("record_app_event", Task,
                              {"supabaseUrl", "supabaseAnonKey", "installId", "event"}),
        row<show_window>("show_window", Runs::Main, {}),
        row<login_profile>("login_profile", Task, {"profileId", "pin"}),
    };`;

  it('reads the rows, across lines, and skips comments', () => {
    expect(parseCommandTable(fixture)).toEqual([
      { name: 'add_time', runs: 'Main', keys: ['minutes'] },
      { name: 'kill_app', runs: 'Task', keys: ['spec'] },
      { name: 'record_app_event', runs: 'Task', keys: ['supabaseUrl', 'supabaseAnonKey', 'installId', 'event'] },
      { name: 'show_window', runs: 'Main', keys: [] },
      { name: 'login_profile', runs: 'Task', keys: ['profileId', 'pin'] },
    ]);
  });

  it('names a command or a key the table lacks', () => {
    const sent = new Map([
      ['add_time', ['minutes']],
      ['kill_app', ['spec']],
      ['login_profile', ['profileId', 'pinCode']],
      ['no_such_command', []],
    ]);
    expect(unknownToTable(sent, parseCommandTable(fixture))).toEqual([
      'command login_profile sends "pinCode", which its row does not name',
      "command no_such_command is not in the agent's table",
    ]);
  });
});
