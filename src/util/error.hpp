// One error type for the whole program.
//
// Every failure carries a kind and the text the web interface or the log sees. The text is final:
// commands answer `error.message` unchanged unless their own rules say otherwise. Foreign error
// sources (SQLite, curl, errno) are mapped to an `Error` at one place each.
#pragma once

#include <concepts>
#include <expected>
#include <string>
#include <utility>

namespace holvanta {

enum class ErrorKind {
  Generic,      // a sentence or code meant for the interface ("No active profile", "parent_auth_required")
  Storage,      // the store's engine failed; message is the engine's own message
  NoRows,       // a single-row read found no row
  InvalidType,  // a column held NULL or another type than the read expects
  Poisoned,     // a lock holder failed while holding it
  Io,
  Network,
  Parse,
};

struct Error {
  ErrorKind kind = ErrorKind::Generic;
  std::string message;
  int code = 0;  // the foreign source's code (SQLite result code, curl code, errno, HTTP status)

  Error() = default;
  explicit Error(std::string msg, ErrorKind k = ErrorKind::Generic, int c = 0)
      : kind(k), message(std::move(msg)), code(c) {}

  const std::string& what() const { return message; }
  bool operator==(const Error&) const = default;
};

// A result nobody looks at is an error nobody sees, so dropping one is a compiler warning (an error in
// the test build). The class adds nothing else to std::expected; both convert into each other. The
// backend client's and the sync steps' results use it with their own error types.
template <typename T, typename E>
class [[nodiscard]] ExpectedOf : public std::expected<T, E> {
 public:
  using Base = std::expected<T, E>;
  using Base::Base;
  ExpectedOf() = default;
  ExpectedOf(Base base) : Base(std::move(base)) {}  // NOLINT(google-explicit-constructor)

  // Without this, comparing two results would pick std::expected's compare-with-a-value.
  template <typename A, typename B>
    requires std::same_as<A, ExpectedOf> && std::same_as<B, ExpectedOf>
  friend bool operator==(const A& a, const B& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};
template <typename T>
using Result = ExpectedOf<T, Error>;
using Status = Result<void>;

// Propagation: the one way a function hands a callee's error on unchanged. Both work with any
// std::expected whose error converts to the enclosing function's.
//
// HV_CHECK(expr): on error, returns the error from the enclosing function.
// HV_ASSIGN(lhs, expr): on error, returns the error; otherwise moves the value into `lhs` (copies it
// when `expr` names a result that lives on, which is left as it was). `lhs` is
// either a declaration (`HV_ASSIGN(auto profile, ...)`) or a place that exists (`HV_ASSIGN(day.used,
// ...)`). It expands to plain statements so that a declared name lives on after it; its first
// statement is a declaration, so as the unbraced body of an if, else or loop it does not compile.
// Each expansion names its temporary apart, so a check inside a lambda inside another check's
// argument hides nothing. `expr` may hold unbracketed commas (template arguments).
#define HV_CHECK(...) HV_CHECK_IMPL_(HV_CONCAT_(hv_result_, __COUNTER__), __VA_ARGS__)
#define HV_ASSIGN(lhs, ...) HV_ASSIGN_IMPL_(HV_CONCAT_(hv_result_, __COUNTER__), lhs, __VA_ARGS__)

#define HV_CONCAT_INNER_(a, b) a##b
#define HV_CONCAT_(a, b) HV_CONCAT_INNER_(a, b)
#define HV_CHECK_IMPL_(tmp, ...)                                                \
  do {                                                                          \
    auto&& tmp = (__VA_ARGS__);                                                 \
    if (!tmp) return std::unexpected(std::forward<decltype(tmp)>(tmp).error()); \
  } while (0)
#define HV_ASSIGN_IMPL_(tmp, lhs, ...)                                        \
  auto&& tmp = (__VA_ARGS__);                                                 \
  if (!tmp) return std::unexpected(std::forward<decltype(tmp)>(tmp).error()); \
  lhs = *std::forward<decltype(tmp)>(tmp)

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Generic, int code = 0) {
  return std::unexpected(Error(std::move(message), kind, code));
}

inline constexpr const char* kNoRowsText = "Query returned no rows";
inline constexpr const char* kPoisonedText = "poisoned lock: another task failed inside";

}  // namespace holvanta
