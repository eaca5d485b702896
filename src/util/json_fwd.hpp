// The program's JSON value type, for headers that only name it (see util/json.hpp for the reader).
//
// Objects keep their keys in insertion order, so a reply or a wire body built key by key goes out
// in exactly that order, and a value read from outside keeps the order it came in.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace holvanta {

using Json = nlohmann::ordered_json;

}  // namespace holvanta
