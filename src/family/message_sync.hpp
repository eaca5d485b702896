// The message exchange of one child profile with the backend: the child's unsent messages go out,
// the parent's new messages come in, and read marks travel both ways.
//
// `sync_messages` runs, in order:
//   1. each unsent child message without an error, oldest first: one older than 600 s is stopped
//      with "message_expired"; the others are sent ("device_send_message"). An accepted message
//      becomes synced with the backend's id and time; a refusal stores its error text ("send_failed"
//      when the reply has none), and "message_rate_limited" stops every later message of this run
//      with that text. A failed call ends the run and leaves the message unsent, to be tried again.
//   2. "device_get_messages" from 10 s before the newest message the backend already knows (null
//      when none), at most 200; each readable message is merged into the store; the parent's read
//      mark marks the child's synced messages read up to it.
//   3. the newest local read of a parent message not reported yet goes out as "p_up_to"
//      ("device_mark_messages_read"); once accepted, those reads count as reported.
// It answers the parent messages that were new to the store, in reply order. Whatever it stored
// before a failure stays stored. Errors: SyncError Database (the store's text) or Supabase.
//
// Times it writes are "message time text": UTC, six fraction digits, "Z".
// Holds the database lock only per statement, never across a request. Callers serialise runs
// (`poll_messages` holds the message-poll lock around it).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/messages.hpp"
#include "sync/supabase_client.hpp"
#include "util/clock.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

class Database;

inline constexpr int kMessageExpirySeconds = 600;
inline constexpr int kMessageFetchLimit = 200;
inline constexpr const char* kMessageRateLimited = "message_rate_limited";
inline constexpr const char* kMessageExpired = "message_expired";
inline constexpr const char* kMessageSendFailed = "send_failed";

// "2025-03-01T09:15:02.123456Z"
std::string message_time_text(WallTime t);

// None when a required field is missing or a field has another type (optional ones may be null).
std::optional<CloudMessage> parse_cloud_message(const Json& j);

SyncExpected<std::vector<CloudMessage>> sync_messages(const SupabaseClient& client, Database& db, const Clock& clock,
                                                      std::string_view profile_id);

}  // namespace holvanta
