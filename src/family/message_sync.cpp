#include "family/message_sync.hpp"

#include <fmt/core.h>

#include <chrono>
#include <mutex>
#include <set>

#include "store/database.hpp"
#include "sync/lenient_read.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

namespace {
SyncError db_error(const Error& e) { return SyncError::db(e.message); }

// SQLite's primary result code of a broken UNIQUE constraint (the store's codes are extended ones).
constexpr int kSqliteConstraint = 19;

// A backend message that would give one stored message another one's backend id or client id.
// Storing it cannot succeed, and it is fetched again by later polls: it is set aside, and told
// once per process (the ids of the latest few hundred are remembered).
bool clashes(const Error& e) { return e.kind == ErrorKind::Storage && (e.code & 0xFF) == kSqliteConstraint; }

void tell_clash_once(const CloudMessage& m) {
  static std::mutex mu;
  static std::set<std::string> told;  // guarded by mu
  const std::string key = m.id + '\n' + m.client_id.value_or("");
  {
    std::lock_guard lock(mu);
    if (!told.insert(key).second) return;
    if (told.size() > 256) told = {key};
  }
  log::warn(log_target::kSupabaseSync,
            "[Messages] Skipped message {} (client id {}): its ids belong to another stored message",
            reply_excerpt(m.id), reply_excerpt(m.client_id.value_or("none")));
}

// Merges one backend message; a clash is set aside (answers false), another store failure ends the run.
SyncExpected<bool> merge_or_skip(Database& db, std::string_view profile_id, const CloudMessage& m) {
  auto merged = merge_cloud_message(db, profile_id, m);
  if (merged) return *merged;
  if (!clashes(merged.error())) return std::unexpected(db_error(merged.error()));
  tell_clash_once(m);
  return false;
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
      if (auto st = set_message_error(db, m.client_id, kMessageExpired); !st)
        return std::unexpected(db_error(st.error()));
      continue;
    }
    auto reply = call_rpc_with_child_id(client, "device_send_message",
                                        Json{{"p_body", m.body}, {"p_client_id", m.client_id}}, child);
    if (!reply) return std::unexpected(SyncError::from(reply.error()));
    if (reply_succeeded(*reply)) {
      if (!reply->contains("message")) continue;
      auto cloud = parse_cloud_message((*reply)["message"]);
      if (!cloud) continue;
      HV_CHECK(merge_or_skip(db, profile_id, *cloud));
      continue;
    }
    std::string text = client.error_text(*reply, kMessageSendFailed);
    if (reply_error(*reply).value_or("").find(kMessageRateLimited) != std::string::npos) {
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
  auto reply =
      call_rpc_with_child_id(client, "device_get_messages", Json{{"p_after", after}, {"p_limit", kMessageFetchLimit}},
                             std::optional<std::string>(std::string{profile_id}));
  if (!reply) return std::unexpected(SyncError::from(reply.error()));
  if (!reply_succeeded(*reply)) return std::unexpected(SyncError::from(client.success(std::move(*reply)).error()));

  std::vector<CloudMessage> incoming;
  if (auto list = reply->find("messages"); list != reply->end() && list->is_array()) {
    for (const auto& element : *list) {
      auto cloud = parse_cloud_message(element);
      if (!cloud) continue;
      HV_ASSIGN(bool inserted, merge_or_skip(db, profile_id, *cloud));
      if (inserted && cloud->sender == "parent") incoming.push_back(std::move(*cloud));
    }
  }
  if (auto mark = lenient::text(*reply, "parent_read_up_to")) {
    if (auto t = timefmt::parse_rfc3339(*mark)) {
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
  if (reply_succeeded(*reply)) {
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
  auto id = lenient::text(j, "id"), sender = lenient::text(j, "sender"), body = lenient::text(j, "body");
  auto created = lenient::text(j, "created_at");
  auto client_id = lenient::nullable_text(j, "client_id"), parent = lenient::nullable_text(j, "parent_name");
  auto read_at = lenient::nullable_text(j, "read_at");
  if (!id || !sender || !body || !created || !client_id || !parent || !read_at) return std::nullopt;
  CloudMessage m;
  m.id = std::move(*id);
  m.sender = std::move(*sender);
  m.body = std::move(*body);
  m.created_at = std::move(*created);
  m.client_id = std::move(*client_id);
  m.parent_name = std::move(*parent);
  m.read_at = std::move(*read_at);
  return m;
}

SyncExpected<std::vector<CloudMessage>> sync_messages(const SupabaseClient& client, Database& db, const Clock& clock,
                                                      std::string_view profile_id) {
  HV_CHECK(send_unsent(client, db, clock, profile_id));
  HV_ASSIGN(auto incoming, fetch_new(client, db, profile_id));
  HV_CHECK(report_reads(client, db, profile_id));
  return incoming;
}

}  // namespace holvanta
