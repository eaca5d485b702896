// One row of the command table from one typed body.
//
// A body is a plain function of its area's command module:
//     Result<Json> add_time(const AppHandle& app, AppState& state, int32_t minutes);
// Parameters of the types `const AppHandle&`, `AppState&` and `ActivityMonitor&` are injected by
// the dispatcher; every other parameter is a JSON argument, in order, whose type says what the JSON
// must carry:
//     std::string, std::string_view      text                  std::optional<std::string>  optional text
//     bool                               boolean               std::optional<bool>         optional boolean
//     int32_t, int64_t                   integer in range      std::optional<int16_t>      optional integer
//     double                             any number            R, std::vector<R>           a record (list)
// where R has a `JsonRecord<R>` (util/json_record.hpp) and a description (util/wire.hpp). Absent or
// null optional values arrive as none. The body answers its reply (`Json()` for null) or the error
// whose message is the reply.
//
//     row<add_time, WireNull>("add_time", Main, {"minutes"})
// names the command, the type of its reply (a described type, util/wire.hpp: `WireNull` for null,
// `bool`, `DailyState`, `std::optional<LocalProfile>`, ...), where it runs and the JSON keys in the
// order of the body's JSON parameters, each written once; the number of keys is checked when the
// table compiles. The page's types of arguments and replies are generated from the rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/command_spec.hpp"
#include "core/handle.hpp"
#include "util/json.hpp"
#include "util/json_record.hpp"

namespace holvanta {

class AppState;
class ActivityMonitor;

namespace command_row {

// Injected parameters, recognised by type. The dispatcher has checked that `state` and `monitor`
// exist before a body runs.
template <typename P>
struct Injected {
  static constexpr bool value = false;
  static constexpr unsigned bit = kInjectNone;
};
template <>
struct Injected<const AppHandle&> {
  static constexpr bool value = true;
  static constexpr unsigned bit = kInjectHandle;
  static const AppHandle& get(const AppHandle& app) { return app; }
};
template <>
struct Injected<AppState&> {
  static constexpr bool value = true;
  static constexpr unsigned bit = kInjectState;
  static AppState& get(const AppHandle& app) { return *app.state; }
};
template <>
struct Injected<ActivityMonitor&> {
  static constexpr bool value = true;
  static constexpr unsigned bit = kInjectMonitor;
  static ActivityMonitor& get(const AppHandle& app) { return *app.monitor; }
};

// A JSON argument's type: its ArgType (name, whether it may be absent or null, check, description) and
// how its checked value is read (`v` is null when the key is absent or null, which only an optional
// type allows). Each type is this one specialisation.
template <typename T>
struct Arg;

template <typename T>
Status check_as(const Json& v) {
  if (auto r = read_json<T>(v); !r) return std::unexpected(std::move(r).error());
  return {};
}

// A value `read_json<T>` reads; required.
template <typename T>
struct Plain {
  using Storage = T;
  static Storage read(const Json* v) { return v->get<T>(); }
};
// The same value, or none when absent or null.
template <typename T>
struct Optional {
  using Storage = std::optional<T>;
  static Storage read(const Json* v) { return v ? Storage(v->get<T>()) : std::nullopt; }
};

template <>
struct Arg<std::string> : Plain<std::string> {
  static constexpr ArgType type{"string", false, &check_as<std::string>, {}, &wire_type<std::string>};
};
template <>
struct Arg<std::string_view> : Arg<std::string> {};
template <>
struct Arg<std::optional<std::string>> : Optional<std::string> {
  static constexpr ArgType type{"string", true, &check_as<std::string>, {}, &wire_type<std::string>};
};
template <>
struct Arg<bool> : Plain<bool> {
  static constexpr ArgType type{"boolean", false, &check_as<bool>, {}, &wire_type<bool>};
};
template <>
struct Arg<std::optional<bool>> : Optional<bool> {
  static constexpr ArgType type{"boolean", true, &check_as<bool>, {}, &wire_type<bool>};
};
template <>
struct Arg<int32_t> : Plain<int32_t> {
  static constexpr ArgType type{"i32", false, &check_as<int32_t>, {}, &wire_type<int32_t>};
};
template <>
struct Arg<int64_t> : Plain<int64_t> {
  static constexpr ArgType type{"i64", false, &check_as<int64_t>, {}, &wire_type<int64_t>};
};
template <>
struct Arg<std::optional<int16_t>> : Optional<int16_t> {
  static constexpr ArgType type{"i16", true, &check_as<int16_t>, {}, &wire_type<int16_t>};
};
template <>
struct Arg<double> : Plain<double> {
  static constexpr ArgType type{"f64", false, &check_as<double>, {}, &wire_type<double>};
};

template <typename R>
Status check_record(const Json& v) {
  if (!v.is_object()) return std::unexpected(json_type_error(v, fmt::format("struct {}", JsonRecord<R>::name)));
  HV_CHECK(JsonRecord<R>::decode(v));
  return {};
}

template <typename R>
Status check_records(const Json& v) {
  if (!v.is_array()) return std::unexpected(json_type_error(v, "a sequence"));
  for (const auto& item : v) {
    HV_CHECK(check_record<R>(item));
  }
  return {};
}

template <typename R>
concept ArgRecordType = JsonRecordType<R> && WireType<R>;

template <ArgRecordType R>
struct Arg<R> {
  static constexpr ArgType type{"record", false, &check_record<R>, JsonRecord<R>::name, &wire_type<R>};
  using Storage = R;
  // Checked already: a second decode of the same object cannot fail.
  static Storage read(const Json* v) { return JsonRecord<R>::decode(*v).value(); }
};
template <ArgRecordType R>
struct Arg<std::vector<R>> {
  static constexpr ArgType type{"records", false, &check_records<R>, JsonRecord<R>::name, &wire_type<std::vector<R>>};
  using Storage = std::vector<R>;
  static Storage read(const Json* v) {
    Storage out;
    out.reserve(v->size());
    for (const auto& item : *v) out.push_back(JsonRecord<R>::decode(item).value());
    return out;
  }
};

template <typename P>
using ArgOf = Arg<std::remove_cvref_t<P>>;

// What a body's parameter is held as while the body runs.
template <typename P>
struct Held {
  using type = typename ArgOf<P>::Storage;
};
template <typename P>
  requires(Injected<P>::value)
struct Held<P> {
  using type = P;
};

template <typename F>
struct Signature;
template <typename... P>
struct Signature<Result<Json> (*)(P...)> {
  using Params = std::tuple<P...>;
  static constexpr std::size_t json_count = (std::size_t{0} + ... + (Injected<P>::value ? 0 : 1));
  static constexpr unsigned inject = (kInjectNone | ... | Injected<P>::bit);
  // For each parameter: its place among the JSON arguments (unused for injected ones).
  static constexpr std::array<std::size_t, sizeof...(P)> json_index = [] {
    std::array<std::size_t, sizeof...(P)> out{};
    std::size_t next = 0, i = 0;
    ((out[i++] = Injected<P>::value ? 0 : next++), ...);
    return out;
  }();
};

inline const Json* value_at(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

template <typename P>
decltype(auto) fetch(const AppHandle& app, const Json& args, const CommandSpec& spec, std::size_t json_index) {
  if constexpr (Injected<P>::value) {
    return Injected<P>::get(app);
  } else {
    return ArgOf<P>::read(value_at(args, spec.args[json_index].key));
  }
}

template <auto Body, typename... P>
Result<Json> call(const AppHandle& app, const Json& args, const CommandSpec& spec, std::tuple<P...>*) {
  using Sig = Signature<decltype(Body)>;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    std::tuple<typename Held<P>::type...> values{fetch<P>(app, args, spec, Sig::json_index[I])...};
    return std::apply(Body, values);
  }(std::index_sequence_for<P...>{});
}

template <auto Body>
Result<Json> invoke(const AppHandle& app, const Json& args, const CommandSpec& spec) {
  using Params = typename Signature<decltype(Body)>::Params;
  return call<Body>(app, args, spec, static_cast<Params*>(nullptr));
}

template <typename... P>
std::vector<ArgSpec> arg_specs(const std::string_view* keys, std::tuple<P...>*) {
  std::vector<ArgSpec> out;
  std::size_t next = 0;
  [[maybe_unused]] auto add = [&]<typename Q>() {
    if constexpr (!Injected<Q>::value) {
      out.push_back(ArgSpec{keys[next++], &ArgOf<Q>::type});
    }
  };
  (add.template operator()<P>(), ...);
  return out;
}

template <auto Body, WireType Reply>
CommandSpec make(std::string_view name, Runs runs, const std::string_view* keys) {
  using Sig = Signature<decltype(Body)>;
  return CommandSpec{name,          runs,
                     Sig::inject,   arg_specs(keys, static_cast<typename Sig::Params*>(nullptr)),
                     &invoke<Body>, &wire_type<Reply>};
}

}  // namespace command_row

// The key list of a row without JSON arguments: `{}`.
struct NoKeys {};

template <auto Body, WireType Reply, std::size_t N>
CommandSpec row(std::string_view name, Runs runs, const std::string_view (&keys)[N]) {
  static_assert(N == command_row::Signature<decltype(Body)>::json_count,
                "the row must name one key per JSON parameter of the body");
  return command_row::make<Body, Reply>(name, runs, keys);
}

template <auto Body, WireType Reply>
CommandSpec row(std::string_view name, Runs runs, NoKeys) {
  static_assert(command_row::Signature<decltype(Body)>::json_count == 0,
                "the row must name one key per JSON parameter of the body");
  return command_row::make<Body, Reply>(name, runs, nullptr);
}

}  // namespace holvanta
