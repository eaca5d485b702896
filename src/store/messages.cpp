#include "store/messages.hpp"

#include <fmt/core.h>

#include "store/database_lock.hpp"
#include "util/json.hpp"

namespace holvanta {

Result<int64_t> count_unread_parent_messages(Database& db, std::string_view profile_id) {
  auto hold = db.lock();
  return hold->query_one<int64_t>(
      "SELECT COUNT(*) FROM messages WHERE profile_id = ?1 AND sender = 'parent' AND read_at IS NULL", sql::first_int64,
      profile_id);
}

Status set_message_error(Database& db, std::string_view client_id, std::string_view error) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE messages SET error = ?1 WHERE client_id = ?2", error, client_id));
  return {};
}

Result<bool> merge_cloud_message(Database& db, std::string_view profile_id, const CloudMessage& m) {
  auto hold = db.lock();
  if (m.client_id) {
    HV_ASSIGN(int64_t changed,
              hold->execute("UPDATE messages SET cloud_id = ?1, created_at = ?2, "
                            "read_at = COALESCE(read_at, ?3), synced = 1, error = NULL WHERE client_id = ?4",
                            m.id, m.created_at, m.read_at, *m.client_id));
    if (changed > 0) return false;
  }
  std::optional<int64_t> existing;
  HV_ASSIGN(existing,
            hold->query_optional<int64_t>("SELECT 1 FROM messages WHERE cloud_id = ?1", sql::first_int64, m.id));
  if (existing) {
    HV_CHECK(hold->execute("UPDATE messages SET read_at = COALESCE(read_at, ?1) WHERE cloud_id = ?2", m.read_at, m.id));
    return false;
  }
  HV_CHECK(hold->execute(
      "INSERT INTO messages (cloud_id, client_id, profile_id, sender, parent_name, body, created_at, read_at, synced) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1)",
      m.id, m.client_id.value_or(m.id), profile_id, m.sender, m.parent_name, m.body, m.created_at, m.read_at));
  return true;
}

Result<int64_t> mark_child_messages_read_until(Database& db, std::string_view profile_id, std::string_view read_until) {
  auto hold = db.lock();
  return hold->execute(
      "UPDATE messages SET read_at = ?2 WHERE profile_id = ?1 AND sender = 'child' AND read_at IS NULL "
      "AND synced = 1 AND created_at <= ?2",
      profile_id, read_until);
}

Result<std::optional<std::string>> latest_unsynced_parent_read(Database& db, std::string_view profile_id) {
  auto hold = db.lock();
  HV_ASSIGN(std::optional<std::string> latest,
            hold->query_one<std::optional<std::string>>(
                "SELECT MAX(created_at) FROM messages WHERE profile_id = ?1 AND sender = 'parent' "
                "AND read_synced = 0",
                sql::first_opt_text, profile_id));
  return latest;
}

Result<int64_t> mark_parent_reads_synced(Database& db, std::string_view profile_id, std::string_view up_to) {
  auto hold = db.lock();
  return hold->execute(
      "UPDATE messages SET read_synced = 1 WHERE profile_id = ?1 AND sender = 'parent' AND read_synced = 0 "
      "AND created_at <= ?2",
      profile_id, up_to);
}

Result<LocalMessage> read_message_row(const sql::Statement& s) {
  LocalMessage m;
  HV_ASSIGN(m.id, s.int64(0));
  HV_ASSIGN(m.cloud_id, s.opt_text(1));
  HV_ASSIGN(m.client_id, s.text(2));
  HV_ASSIGN(m.sender, s.text(3));
  HV_ASSIGN(m.parent_name, s.opt_text(4));
  HV_ASSIGN(m.body, s.text(5));
  HV_ASSIGN(m.created_at, s.text(6));
  HV_ASSIGN(m.read_at, s.opt_text(7));
  HV_ASSIGN(m.synced, s.flag(8));
  HV_ASSIGN(m.error, s.opt_text(9));
  return m;
}

Result<std::vector<LocalMessage>> collect_message_rows(sql::Statement& query) {
  return query.collect<LocalMessage>(read_message_row);
}

Result<std::optional<LocalMessage>> load_message_by_client_id(Database& db, std::string_view client_id) {
  auto hold = db.lock();
  return hold->query_optional<LocalMessage>(
      fmt::format("SELECT {} FROM messages WHERE client_id = ?1", kMessageColumns), read_message_row, client_id);
}

Result<std::vector<LocalMessage>> newest_messages(Database& db, std::string_view profile_id, int64_t limit) {
  auto hold = db.lock();
  HV_ASSIGN(
      sql::Statement query,
      hold->prepare_bound(fmt::format("SELECT {0} FROM (SELECT {0} FROM messages WHERE profile_id = ?1 "
                                      "ORDER BY created_at DESC, id DESC LIMIT ?2) ORDER BY created_at ASC, id ASC",
                                      kMessageColumns),
                          profile_id, limit));
  return collect_message_rows(query);
}

Status insert_child_message(Database& db, std::string_view client_id, std::string_view profile_id,
                            std::string_view body, std::string_view created_at) {
  auto hold = db.lock();
  HV_CHECK(
      hold->execute("INSERT INTO messages (client_id, profile_id, sender, body, created_at, synced) VALUES (?1, ?2, "
                    "'child', ?3, ?4, 0)",
                    client_id, profile_id, body, created_at));
  return {};
}

Result<int64_t> reset_message_for_retry(Database& db, std::string_view profile_id, std::string_view client_id,
                                        std::string_view now) {
  auto hold = db.lock();
  return hold->execute(
      "UPDATE messages SET error = NULL, created_at = ?1 WHERE client_id = ?2 AND profile_id = ?3 AND synced = 0", now,
      client_id, profile_id);
}

Result<int64_t> mark_parent_messages_read(Database& db, std::string_view profile_id, std::string_view now) {
  auto hold = db.lock();
  return hold->execute(
      "UPDATE messages SET read_at = ?1, read_synced = 0 WHERE profile_id = ?2 AND sender = 'parent' AND read_at IS "
      "NULL",
      now, profile_id);
}

Result<std::vector<LocalMessage>> unsent_messages(Database& db, std::string_view profile_id) {
  auto hold = db.lock();
  HV_ASSIGN(sql::Statement query,
            hold->prepare_bound(fmt::format("SELECT {} FROM messages WHERE profile_id = ?1 AND synced = 0 "
                                            "AND error IS NULL ORDER BY id ASC",
                                            kMessageColumns),
                                profile_id));
  return collect_message_rows(query);
}

Result<std::optional<std::string>> newest_cloud_message_time(Database& db, std::string_view profile_id) {
  auto hold = db.lock();
  return hold->query_one<std::optional<std::string>>(
      "SELECT MAX(created_at) FROM messages WHERE profile_id = ?1 AND cloud_id IS NOT NULL", sql::first_opt_text,
      profile_id);
}

}  // namespace holvanta
