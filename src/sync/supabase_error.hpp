// The two error kinds of the backend client and of the sync steps, with their display texts.
//
// `SupabaseError` is what a backend call fails with; `SyncError` is what a sync step or a cloud
// command that runs steps fails with. `display()` gives the text the interface and the log see.
// An ApiError keeps only an excerpt of the reply it was made from (`reply_excerpt`): a reply can
// be megabytes long, and its text ends up in error texts, on standard output and in the log files.
// Plain values; no thread concerns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "util/error.hpp"

namespace holvanta {

// How much of a reply an error text or a log line keeps: all of a PostgREST error object, never a
// whole body.
inline constexpr size_t kReplyExcerptBytes = 300;

// At most kReplyExcerptBytes of `text`, cut on a character boundary and marked with the number of
// bytes left out; control characters become spaces, so that a reply can never start a log line
// of its own.
std::string reply_excerpt(std::string_view text);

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
  std::string code;        // ApiError from a status: the "code" of the PostgREST error object, if any

  static SupabaseError request(std::string d) { return {Kind::RequestError, reply_excerpt(d)}; }
  static SupabaseError api(std::string_view d) { return {Kind::ApiError, reply_excerpt(d)}; }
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

// Results of backend calls and sync steps; dropping one unread is a compiler warning.
template <typename T>
using SbResult = ExpectedOf<T, SupabaseError>;
template <typename T>
using SyncExpected = ExpectedOf<T, SyncError>;

}  // namespace holvanta
