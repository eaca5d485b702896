// A record that travels as one JSON object, such as a command argument (`SettingsUpdate`,
// `ProfileSettings`, `PairingRequest`, `KillSpec`).
//
// The record's own header specialises `JsonRecord<T>` with
//     static constexpr std::string_view name;            // the type's name in error texts
//     static Result<T> decode(const nlohmann::json& j);  // strict: the reader's mismatch text
// `j` is an object; the decoder answers the first mismatch in the JSON reader's words
// ("missing field `code`", "invalid type: string \"x\", expected i32"). Pure; thread-safe.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace holvanta {

template <typename T>
struct JsonRecord;

template <typename T>
concept JsonRecordType = requires(const nlohmann::json& j) {
  { JsonRecord<T>::name };
  { JsonRecord<T>::decode(j) };
};

}  // namespace holvanta
