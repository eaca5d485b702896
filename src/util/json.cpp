#include "util/json.hpp"

#include <fmt/format.h>

#include <optional>

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace holvanta {
namespace {

// Builds the value from the parser's events (the parser itself keeps no recursion), checking the
// depth as each array or object opens. Past the limit it either stops (`cut` off) or skips the
// subtree, puts null in its place and marks the top-level row it belongs to.
class DepthLimitedBuilder {
 public:
  DepthLimitedBuilder(size_t max_depth, bool cut) : max_depth_(max_depth), cut_(cut) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return put(Json(v)); }
  bool string(Json::string_t& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return put(Json(nullptr)); }  // text JSON has none
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& k) {
    if (skipping_ == 0) key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }
  const std::vector<size_t>& cut_rows() const { return cut_rows_; }

 private:
  struct Level {
    Json* value;
    std::unordered_map<std::string, size_t> index;  // an object's keys, once it has many
  };
  static constexpr size_t kIndexFrom = 16;

  // Inserts into the open container (or as the root); answers where the value now lives.
  Json* insert(Json v) {
    if (levels_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Level& top = levels_.back();
    if (top.value->is_array()) {
      top.value->push_back(std::move(v));
      return &top.value->back();
    }
    // The ordered map finds a key by walking its members: an index keeps a wide object linear.
    auto& members = top.value->get_ref<Json::object_t&>();
    auto& base = static_cast<Json::object_t::Container&>(members);
    if (members.size() >= kIndexFrom && top.index.empty()) {
      for (size_t i = 0; i < members.size(); ++i) top.index.emplace(base[i].first, i);
    }
    std::optional<size_t> at;
    if (!top.index.empty()) {
      auto [it, fresh] = top.index.try_emplace(key_, members.size());
      if (!fresh) at = it->second;
    } else {
      for (size_t i = 0; i < members.size(); ++i)
        if (base[i].first == key_) at = i;
    }
    if (at) {
      base[*at].second = std::move(v);
      return &base[*at].second;
    }
    base.emplace_back(std::move(key_), std::move(v));
    return &base.back().second;
  }

  bool put(Json v) {
    if (skipping_ > 0) return true;
    insert(std::move(v));
    return true;
  }

  bool open(Json empty) {
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    if (levels_.size() >= max_depth_) {
      if (!cut_) {
        error_ = kJsonTooDeepText;
        return false;
      }
      skipping_ = 1;
      const size_t row = root_.is_array() && !root_.empty() ? root_.size() - 1 : 0;
      if (cut_rows_.empty() || cut_rows_.back() != row) cut_rows_.push_back(row);
      return true;
    }
    levels_.push_back(Level{insert(std::move(empty)), {}});
    return true;
  }

  bool close() {
    if (skipping_ > 0) {
      if (--skipping_ == 0) insert(Json(nullptr));
      return true;
    }
    levels_.pop_back();
    return true;
  }

  size_t max_depth_;
  bool cut_;
  Json root_;
  std::vector<Level> levels_;
  std::string key_;
  size_t skipping_ = 0;  // the depth inside a subtree being skipped
  std::string error_;
  std::vector<size_t> cut_rows_;
};

Result<Json> build(std::string_view text, DepthLimitedBuilder& builder) {
  bool ok = false;
  try {
    ok = Json::sax_parse(text.data(), text.data() + text.size(), &builder);
  } catch (const std::exception& e) {
    return fail(e.what(), ErrorKind::Parse);
  }
  if (!ok) return fail(builder.error().empty() ? std::string("invalid JSON") : builder.error(), ErrorKind::Parse);
  return std::move(builder.root());
}

template <typename Int>
Result<Int> read_integer(const Json& v) {
  constexpr auto lo = std::numeric_limits<Int>::min();
  constexpr auto hi = std::numeric_limits<Int>::max();
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(hi)) {
      return fail(fmt::format("invalid value: integer `{}`, expected {}", u, json_wanted<Int>()), ErrorKind::Parse);
    }
    return static_cast<Int>(u);
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i < lo || i > hi) {
      return fail(fmt::format("invalid value: integer `{}`, expected {}", i, json_wanted<Int>()), ErrorKind::Parse);
    }
    return static_cast<Int>(i);
  }
  return std::unexpected(json_type_error(v, json_wanted<Int>()));
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  DepthLimitedBuilder builder(kJsonMaxDepth, false);
  return build(text, builder);
}

Result<std::vector<JsonRow>> parse_json_rows(std::string_view text) {
  DepthLimitedBuilder builder(kJsonMaxDepth, true);
  HV_ASSIGN(auto value, build(text, builder));
  if (!value.is_array()) return std::unexpected(json_type_error(value, "a sequence"));
  std::vector<JsonRow> rows;
  rows.reserve(value.size());
  for (auto& row : value) rows.push_back(JsonRow{std::move(row), false});
  for (size_t i : builder.cut_rows())
    if (i < rows.size()) rows[i].too_deep = true;
  return rows;
}

std::string json_describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case Json::value_t::string: return fmt::format("string {}", v.dump(-1, ' ', false, Json::error_handler_t::replace));
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "value";
}

Error json_type_error(const Json& v, std::string_view wanted) {
  return Error(fmt::format("invalid type: {}, expected {}", json_describe(v), wanted), ErrorKind::Parse);
}

template <>
std::string_view json_wanted<std::string>() {
  return "a string";
}
template <>
std::string_view json_wanted<bool>() {
  return "a boolean";
}
template <>
std::string_view json_wanted<int16_t>() {
  return "i16";
}
template <>
std::string_view json_wanted<int32_t>() {
  return "i32";
}
template <>
std::string_view json_wanted<int64_t>() {
  return "i64";
}
template <>
std::string_view json_wanted<double>() {
  return "f64";
}

template <>
Result<std::string> read_json<std::string>(const Json& v) {
  if (!v.is_string()) return std::unexpected(json_type_error(v, json_wanted<std::string>()));
  return v.get<std::string>();
}

template <>
Result<bool> read_json<bool>(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(json_type_error(v, json_wanted<bool>()));
  return v.get<bool>();
}

template <>
Result<int16_t> read_json<int16_t>(const Json& v) {
  return read_integer<int16_t>(v);
}
template <>
Result<int32_t> read_json<int32_t>(const Json& v) {
  return read_integer<int32_t>(v);
}
template <>
Result<int64_t> read_json<int64_t>(const Json& v) {
  return read_integer<int64_t>(v);
}

template <>
Result<double> read_json<double>(const Json& v) {
  if (!v.is_number()) return std::unexpected(json_type_error(v, json_wanted<double>()));
  return v.get<double>();
}

JsonObjectReader::JsonObjectReader(const Json& object, std::string_view record) : object_(object) {
  if (!object.is_object()) keep(json_type_error(object, fmt::format("struct {}", record)));
}

const Json* JsonObjectReader::member(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

Status JsonObjectReader::status() const {
  if (error_) return std::unexpected(*error_);
  return {};
}

}  // namespace holvanta
