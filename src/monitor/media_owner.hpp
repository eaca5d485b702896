// Which processes count as playing media for the idle pause.
//
// A process that holds a display-sleep assertion keeps the child counted as present when its owner
// name is a media owner. The owner name is the executable path's last component (after the last
// "/" or "\"), lower-cased, without a trailing ".exe" when at least 4 bytes long. Media owners are
// the players, browsers and call applications of `is_media_owner`'s list, matched exactly, plus the
// names that begin or equal one of its prefixes and call names. Pure; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace holvanta {

std::string media_owner_name(std::string_view executable_path);
bool is_media_owner(std::string_view owner_name);

// The owner name of the first holder, in the given order, whose owner name is a media owner;
// holders without a path are passed over.
std::optional<std::string> find_media_owner(const std::vector<PowerAssertionHolder>& holders);

}  // namespace holvanta
