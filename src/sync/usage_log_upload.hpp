// The usage-log upload: the closed usage logs of one child profile to the backend table
// "usage_logs", one REST insert per log, in ascending row id, at most 25 per run.
//
// - `usage_log_upload_row`: the row as sent, keys in the backend's order, times as UTC with "Z".
//   Fails (SyncError kind Database) when the row's date or times cannot be read.
// - `insert_usage_log_rows`: one insert, read by the single-row rule; answers the backend's row.
// - `push_usage_logs`: the step. A row is marked synced only after the backend stored it; a
//   backend or network failure stops the run there and leaves that row and the later ones for the
//   next run, in the same order. A row whose date or times cannot be read would stop every later
//   run at the same place, so it is logged once and set aside instead. A row the store cannot mark
//   sent (or set aside) ends the run with Database: each row goes out at most once per run. Answers
//   the number of rows stored, or the failure that stopped the run (already logged).
// The database lock is held for the selection and each mark only, never across a request.
#pragma once

#include <cstddef>
#include <string_view>

#include "store/usage_logs.hpp"
#include "sync/supabase_client.hpp"
#include "util/json.hpp"

namespace holvanta {

class Database;

inline constexpr int kUsageLogsPerRun = 25;
SyncExpected<Json> usage_log_upload_row(const UsageLog& log, std::string_view device_id, std::string_view child_id);
SyncExpected<Json> insert_usage_log_rows(const SyncService& service, const UsageLog& log, std::string_view child_id);
SyncExpected<size_t> push_usage_logs(const SyncService& service, Database& db, std::string_view child_id);

}  // namespace holvanta
