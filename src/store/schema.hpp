// The schema steps that `open_database` runs at every open (internal to the store).
//
// The steps are idempotent: CREATE ... IF NOT EXISTS for tables and indexes, ALTER TABLE ... ADD
// COLUMN whose failure (the column exists, the table does not) is expected and dropped, and the
// legacy profile migration with the weekly schedule copy. The open runs them all in one transaction
// (a fatal step undoes every step); the two migrations run in a savepoint each inside it: a legacy
// row that a migration cannot carry over undoes that migration only (logged; the old rows stay
// where they were) and never fails the open.
#pragma once

#include <optional>
#include <string>

#include "store/sqlite.hpp"

namespace holvanta::schema {

Status run_schema_steps(sql::Connection& conn);

// Single-row reads used only by the open.
Result<int32_t> count_profiles(sql::Connection& conn);
Result<std::optional<std::string>> load_legacy_child_name(sql::Connection& conn);
Result<std::string> first_profile_id(sql::Connection& conn);
Result<bool> legacy_weekly_schedule_exists(sql::Connection& conn);
// Whether the store is new: it has no table yet.
Result<bool> store_is_empty(sql::Connection& conn);

// Whether the day table of older versions (`daily_state`) is still there; the erasures of a
// profile's or the device's data clear it too.
Result<bool> legacy_daily_state_exists(sql::Connection& conn);

}  // namespace holvanta::schema
