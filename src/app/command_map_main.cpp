// Writes the command table as JSON (`command_map`, core/command_args.hpp) to the file it is given.
// The build runs it; the page's command types are generated from what it writes.
#include <cstdio>
#include <fstream>

#include "app/command_table.hpp"
#include "core/command_args.hpp"
#include "util/json.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <command_map.json>\n", argv[0]);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::trunc);
  out << holvanta::command_map(holvanta::command_table()).dump(2) << '\n';
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
