// Every event the agent emits to the web interface, as data: its name and the type of its payload.
// Each is declared beside its emitter (`WireEvent`, util/wire.hpp); the page's types of them are
// generated from this list (core/command_args.hpp `command_map`), and a test holds the list to the
// emitters.
#pragma once

#include <vector>

#include "core/command_args.hpp"

namespace holvanta {

// In name order. Built once.
const std::vector<EventSpec>& event_table();

}  // namespace holvanta
