import { describe, expect, it } from 'vitest';
import { commandArgKeys } from './agentCommands';
import { parseCommandTable, unknownToTable } from '@/test/nativeCommandTable';
import commandTableSource from '../../../src/app/command_table.cpp?raw';

describe('the commands the interface sends', () => {
  it("are all in the agent's command table, with every argument key", () => {
    expect(unknownToTable(commandArgKeys(), parseCommandTable(commandTableSource))).toEqual([]);
  });
});

describe('reading the command table', () => {
  const fixture = `
    // row<decoy>("decoy", Main, {"commented"}),
    /* unbuilt("decoy_block", Task, {}), */
    const std::vector<Row> rows = {
        row<add_time>("add_time", Main, {"minutes"}),
        unbuilt("kill_app", Task, {"spec"}),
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

  it('names a command or a key the table lacks; an unbuilt row still counts as present', () => {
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
