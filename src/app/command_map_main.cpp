// Writes the page's contract with the agent as JSON (`command_map`, core/command_args.hpp) to the
// file it is given: every command with its arguments and reply, every event with its payload, the
// records they name, and the page window "main" loads. The build runs it; the page's types are
// generated from what it writes (web/scripts/command-map.mjs).
#include <cstdio>
#include <fstream>

#include "app/command_table.hpp"
#include "app/event_table.hpp"
#include "config/app_config.hpp"
#include "core/command_args.hpp"
#include "util/json.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <command_map.json>\n", argv[0]);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::trunc);
  const auto map =
      holvanta::command_map(holvanta::command_table(), holvanta::event_table(), holvanta::app_config().main_window.url);
  out << map.dump(2) << '\n';
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
