// Child and parent messages (`messages`).
//
// Each function holds the database lock for its whole statement sequence. Queries that read whole
// messages select `kMessageColumns`, so that `read_message_row` serves them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"
#include "util/wire.hpp"

namespace holvanta {

struct LocalMessage {
  int64_t id = 0;
  std::optional<std::string> cloud_id;
  std::string client_id;
  std::string sender;  // "child" or "parent"
  std::optional<std::string> parent_name;
  std::string body;
  std::string created_at;
  std::optional<std::string> read_at;
  bool synced = true;  // true only when the stored integer is 1
  std::optional<std::string> error;

  bool operator==(const LocalMessage&) const = default;
};

template <>
struct WireRecord<LocalMessage> {
  static constexpr std::string_view name = "LocalMessage";
  static constexpr auto fields = std::tuple{
      wire_field("id", &LocalMessage::id),
      wire_field("cloudId", &LocalMessage::cloud_id),
      wire_field("clientId", &LocalMessage::client_id),
      wire_field("sender", &LocalMessage::sender),
      wire_field("parentName", &LocalMessage::parent_name),
      wire_field("body", &LocalMessage::body),
      wire_field("createdAt", &LocalMessage::created_at),
      wire_field("readAt", &LocalMessage::read_at),
      wire_field("synced", &LocalMessage::synced),
      wire_field("error", &LocalMessage::error),
  };
};

inline Json local_message_to_json(const LocalMessage& m) { return wire_json(m); }

// A message as the backend's list gives it (the fields the merge uses).
struct CloudMessage {
  std::string id;
  std::optional<std::string> client_id;
  std::string sender;
  std::optional<std::string> parent_name;
  std::string body;
  std::string created_at;
  std::optional<std::string> read_at;
};

inline constexpr const char* kMessageColumns =
    "id, cloud_id, client_id, sender, parent_name, body, created_at, read_at, synced, error";

Result<int64_t> count_unread_parent_messages(Database& db, std::string_view profile_id);
Status set_message_error(Database& db, std::string_view client_id, std::string_view error);
// True when a new row was inserted, false when an existing row was updated.
Result<bool> merge_cloud_message(Database& db, std::string_view profile_id, const CloudMessage& m);
// Rows changed.
Result<int64_t> mark_child_messages_read_until(Database& db, std::string_view profile_id, std::string_view read_until);
Result<std::optional<std::string>> latest_unsynced_parent_read(Database& db, std::string_view profile_id);
// Rows changed.
Result<int64_t> mark_parent_reads_synced(Database& db, std::string_view profile_id, std::string_view up_to);
Result<LocalMessage> read_message_row(const sql::Statement& row);
// Steps a prepared, bound query over kMessageColumns; the first bad row fails the call.
Result<std::vector<LocalMessage>> collect_message_rows(sql::Statement& query);
Result<std::optional<LocalMessage>> load_message_by_client_id(Database& db, std::string_view client_id);

// The statements of the message commands and the poll. Times are given by the caller as text.
//
// The profile's newest `limit` messages (by created_at, then id), in ascending order.
Result<std::vector<LocalMessage>> newest_messages(Database& db, std::string_view profile_id, int64_t limit);
// A new unsent child message (synced 0, no error, no read mark).
Status insert_child_message(Database& db, std::string_view client_id, std::string_view profile_id,
                            std::string_view body, std::string_view created_at);
// Clears the error of the profile's unsent message and gives it a fresh created_at; rows changed.
Result<int64_t> reset_message_for_retry(Database& db, std::string_view profile_id, std::string_view client_id,
                                        std::string_view now);
// Marks every unread parent message of the profile read at `now`, to be reported; rows changed.
Result<int64_t> mark_parent_messages_read(Database& db, std::string_view profile_id, std::string_view now);
// The profile's unsent messages without an error, oldest (lowest id) first.
Result<std::vector<LocalMessage>> unsent_messages(Database& db, std::string_view profile_id);
// The newest created_at among the profile's messages the backend knows (with a cloud id).
Result<std::optional<std::string>> newest_cloud_message_time(Database& db, std::string_view profile_id);

}  // namespace holvanta
