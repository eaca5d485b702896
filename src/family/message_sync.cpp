#include "family/message_sync.hpp"

#include <fmt/core.h>

#include <chrono>

#include "store/database.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/timefmt.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

namespace {
SyncError db_error(const Error& e) { return SyncError::db(e.message); }

bool is_success(const Json& reply) {
  return reply.is_object() && reply.contains("success") && reply["success"].is_boolean() &&
         reply["success"].get<bool>();
}

// The reply's "error" when it is a string.
std::optional<std::string> error_text(const Json& reply) {
  if (reply.is_object() && reply.contains("error") && reply["error"].is_string()) return reply["error"].get<std::string>();
  return std::nullopt;
}

bool read_text(const Json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Missing or null: none. Another type: unreadable.
bool read_opt_text(const Json& j, const char* key, std::optional<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Sends the child's unsent messages; a failed call ends the run.
SyncExpected<void> send_unsent(const SupabaseClient& client, Database& db, const Clock& clock,
                               std::string_view profile_id) {
  const WallTime cutoff = clock.wall() - std::chrono::seconds(kMessageExpirySeconds);
  auto unsent = unsent_messages(db, profile_id);
  if (!unsent) return std::unexpected(db_error(unsent.error()));
  const std::optional<std::string> child(std::string{profile_id});
  bool rate_limited = false;
  for (const auto& m : *unsent) {
    if (rate_limited) {
      if (auto st = set_message_error(db, m.client_id, kMessageRateLimited); !st)
        return std::unexpected(db_error(st.error()));
      continue;
    }
    if (auto created = timefmt::parse_rfc3339(m.created_at); created && *created < cutoff) {
      if (auto st = set_message_error(db, m.client_id, kMessageExpired); !st) return std::unexpected(db_error(st.error()));
      continue;
    }
    auto reply = call_rpc_with_child_id(client, "device_send_message",
                                        Json{{"p_body", m.body}, {"p_client_id", m.client_id}}, child);
    if (!reply) return std::unexpected(SyncError::from(reply.error()));
    if (is_success(*reply)) {
      if (!reply->contains("message")) continue;
      auto cloud = parse_cloud_message((*reply)["message"]);
      if (!cloud) continue;
      if (auto merged = merge_cloud_message(db, profile_id, *cloud); !merged)
        return std::unexpected(db_error(merged.error()));
      continue;
    }
    std::string text = error_text(*reply).value_or(kMessageSendFailed);
    if (text.find(kMessageRateLimited) != std::string::npos) {
      rate_limited = true;
      text = kMessageRateLimited;
    } else {
      log::warn(log_target::kSupabaseSync, "[Messages] Server refused message {}: {}", m.client_id, text);
    }
    if (auto st = set_message_error(db, m.client_id, text); !st) return std::unexpected(db_error(st.error()));
  }
  return {};
}

SyncExpected<std::vector<CloudMessage>> fetch_new(const SupabaseClient& client, Database& db,
                                                  std::string_view profile_id) {
  auto newest = newest_cloud_message_time(db, profile_id);
  if (!newest) return std::unexpected(db_error(newest.error()));
  Json after = nullptr;
  if (*newest) {
    if (auto t = timefmt::parse_rfc3339(**newest)) after = message_time_text(*t - std::chrono::seconds(10));
  }
  auto reply = call_rpc_with_child_id(client, "device_get_messages",
                                      Json{{"p_after", after}, {"p_limit", kMessageFetchLimit}},
                                      std::optional<std::string>(std::string{profile_id}));
  if (!reply) return std::unexpected(SyncError::from(reply.error()));
  if (!is_success(*reply))
    return std::unexpected(SyncError::from(SupabaseError::api(error_text(*reply).value_or("Unknown error"))));

  std::vector<CloudMessage> incoming;
  if (auto list = reply->find("messages"); list != reply->end() && list->is_array()) {
    for (const auto& element : *list) {
      auto cloud = parse_cloud_message(element);
      if (!cloud) continue;
      auto inserted = merge_cloud_message(db, profile_id, *cloud);
      if (!inserted) return std::unexpected(db_error(inserted.error()));
      if (*inserted && cloud->sender == "parent") incoming.push_back(std::move(*cloud));
    }
  }
  if (auto mark = reply->find("parent_read_up_to"); mark != reply->end() && mark->is_string()) {
    if (auto t = timefmt::parse_rfc3339(mark->get<std::string>())) {
      if (auto st = mark_child_messages_read_until(db, profile_id, message_time_text(*t)); !st)
        return std::unexpected(db_error(st.error()));
    }
  }
  return incoming;
}

SyncExpected<void> report_reads(const SupabaseClient& client, Database& db, std::string_view profile_id) {
  auto up_to = latest_unsynced_parent_read(db, profile_id);
  if (!up_to) return std::unexpected(db_error(up_to.error()));
  if (!*up_to) return {};
  auto reply = call_rpc_with_child_id(client, "device_mark_messages_read", Json{{"p_up_to", **up_to}},
                                      std::optional<std::string>(std::string{profile_id}));
  if (!reply) return std::unexpected(SyncError::from(reply.error()));
  if (is_success(*reply)) {
    if (auto st = mark_parent_reads_synced(db, profile_id, **up_to); !st) return std::unexpected(db_error(st.error()));
  }
  return {};
}

}  // namespace

std::string message_time_text(WallTime t) {
  const auto since = t.time_since_epoch();
  auto secs = std::chrono::floor<std::chrono::seconds>(since);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since - secs).count();
  const std::tm tm = timefmt::utc_tm(WallTime(std::chrono::duration_cast<WallTime::duration>(secs)));
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
}

std::optional<CloudMessage> parse_cloud_message(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  CloudMessage m;
  if (!read_text(j, "id", m.id) || !read_text(j, "sender", m.sender) || !read_text(j, "body", m.body) ||
      !read_text(j, "created_at", m.created_at) || !read_opt_text(j, "client_id", m.client_id) ||
      !read_opt_text(j, "parent_name", m.parent_name) || !read_opt_text(j, "read_at", m.read_at)) {
    return std::nullopt;
  }
  return m;
}

SyncExpected<std::vector<CloudMessage>> sync_messages(const SupabaseClient& client, Database& db, const Clock& clock,
                                                      std::string_view profile_id) {
  if (auto sent = send_unsent(client, db, clock, profile_id); !sent) return std::unexpected(sent.error());
  auto incoming = fetch_new(client, db, profile_id);
  if (!incoming) return incoming;
  if (auto reported = report_reads(client, db, profile_id); !reported) return std::unexpected(reported.error());
  return incoming;
}

}  // namespace holvanta
