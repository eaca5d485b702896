// One error type for the whole program.
//
// Every failure carries a kind and the text the web interface or the log sees. The text is final:
// commands answer `error.message` unchanged unless their own rules say otherwise. Foreign error
// sources (SQLite, curl, errno) are mapped to an `Error` at one place each.
#pragma once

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

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// Propagation. Both work with any std::expected whose error converts to the enclosing function's.
//
// HV_CHECK(expr): on error, returns the error from the enclosing function.
// HV_ASSIGN(lhs, expr): on error, returns the error; otherwise moves the value into `lhs`.
#define HV_CHECK(expr)                                                      \
  do {                                                                      \
    auto hv_result_ = (expr);                                               \
    if (!hv_result_) return std::unexpected(std::move(hv_result_).error()); \
  } while (0)

#define HV_ASSIGN(lhs, expr)                                                \
  do {                                                                      \
    auto hv_result_ = (expr);                                               \
    if (!hv_result_) return std::unexpected(std::move(hv_result_).error()); \
    lhs = std::move(*hv_result_);                                           \
  } while (0)

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Generic, int code = 0) {
  return std::unexpected(Error(std::move(message), kind, code));
}

inline constexpr const char* kNoRowsText = "Query returned no rows";
inline constexpr const char* kPoisonedText = "poisoned lock: another task failed inside";

}  // namespace holvanta
