// Process-wide values of the application shell, each existing once per process.
//
// - `kept_in_menu_bar`: a refused quit keeps the agent in the menu bar (set by keep_in_menu_bar,
//   cleared by show_main_window, read by apply_dock_policy).
// - `dock_icon_state`: the Dock icon state the last accepted policy request applied (unknown until
//   the first), with a generation that moves on every change so a queued request can tell that a
//   newer decision has overtaken it.
// - `app_handle_cell`: the application handle, filled once by start-up before the quit handler is
//   installed; a second fill is ignored.
// - `unexpected_close_minutes`: minutes the previous run was down after an unclean exit; set at most
//   once by start-up, taken (and put back on failure) by the sync engine's account report.
// - `os_user_admin_cache`: the administrator check, worked out once (see os_ops.hpp).
// - `exit_started`: the shutdown routine runs once (see shutdown.hpp).
//
// All are thread-safe. `reset_process_values_for_tests` puts every value back to its initial state.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/handle.hpp"

namespace holvanta {

enum class DockIcon { Unknown, Hidden, Shown };

struct DockIconState {
  std::mutex mu;
  DockIcon icon = DockIcon::Unknown;  // guarded by mu
  uint64_t generation = 0;            // guarded by mu
};

std::atomic<bool>& kept_in_menu_bar();
DockIconState& dock_icon_state();

// Fills the cell once; answers false when it was already filled (the value stays).
bool set_app_handle_cell(const AppHandle& app);
std::optional<AppHandle> app_handle_cell();

// Takes the minutes, leaving none.
std::optional<int64_t> take_unexpected_close_minutes();
void store_unexpected_close_minutes(int64_t minutes);
// Puts minutes back unless a value was stored meanwhile.
void restore_unexpected_close_minutes(int64_t minutes);
std::optional<int64_t> peek_unexpected_close_minutes();

std::atomic<bool>& exit_started();

void reset_process_values_for_tests();

}  // namespace holvanta
