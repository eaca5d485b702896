// The two error kinds of the backend client and of the sync steps, with their display texts.
//
// `SupabaseError` is what a backend call fails with; `SyncError` is what a sync step or a cloud
// command that runs steps fails with. `display()` gives the text the interface and the log see.
// Plain values; no thread concerns.
#pragma once

#include <concepts>
#include <expected>
#include <string>
#include <utility>

namespace holvanta {

struct SupabaseError {
  enum class Kind {
    RequestError,        // "HTTP request failed: {}": transport, TLS, body read, or a 2xx that is no valid JSON
    ApiError,            // "API error: {}": a status outside 200..299, or a reply the reading rule rejects
    NotConfigured,       // "Not configured": kept for completeness, never raised
    NotRegistered,       // "Not registered": a token-bearing call on a client without a token; nothing was sent
    SerializationError,  // "Serialization error: {}": kept for completeness, never raised
  };
  Kind kind = Kind::RequestError;
  std::string detail;      // the payload text of RequestError, ApiError and SerializationError
  bool timed_out = false;  // RequestError: the request ran out of time

  static SupabaseError request(std::string d) { return {Kind::RequestError, std::move(d)}; }
  static SupabaseError api(std::string d) { return {Kind::ApiError, std::move(d)}; }
  static SupabaseError not_registered() { return {Kind::NotRegistered, {}}; }

  std::string display() const;
  bool operator==(const SupabaseError&) const = default;
};

struct SyncError {
  enum class Kind { Database, Supabase, NotRegistered, NetworkUnavailable };
  Kind kind = Kind::Database;
  std::string database;    // Database: the store error's display text
  SupabaseError supabase;  // Supabase: the wrapped client error

  static SyncError db(std::string text) { return {Kind::Database, std::move(text), {}}; }
  static SyncError from(SupabaseError e) { return {Kind::Supabase, {}, std::move(e)}; }

  std::string display() const;
};

// Results of backend calls and sync steps. Like `Result` (util/error.hpp), dropping one unread is
// a compiler warning: a failure nobody looks at is a failure nobody sees.
template <typename T, typename E>
class [[nodiscard]] ExpectedOf : public std::expected<T, E> {
 public:
  using Base = std::expected<T, E>;
  using Base::Base;
  ExpectedOf() = default;
  ExpectedOf(Base base) : Base(std::move(base)) {}  // NOLINT(google-explicit-constructor)

  template <typename A, typename B>
    requires std::same_as<A, ExpectedOf> && std::same_as<B, ExpectedOf>
  friend bool operator==(const A& a, const B& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};

template <typename T>
using SbResult = ExpectedOf<T, SupabaseError>;
template <typename T>
using SyncExpected = ExpectedOf<T, SyncError>;

}  // namespace holvanta
