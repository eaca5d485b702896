#include "app/process_values.hpp"

#include <utility>

namespace holvanta {
namespace {

struct HandleCell {
  std::mutex mu;
  std::optional<AppHandle> handle;  // guarded by mu
};

HandleCell& handle_cell() {
  static HandleCell cell;
  return cell;
}

struct MinutesCell {
  std::mutex mu;
  std::optional<int64_t> minutes;  // guarded by mu
};

MinutesCell& minutes_cell() {
  static MinutesCell cell;
  return cell;
}

}  // namespace

std::atomic<bool>& kept_in_menu_bar() {
  static std::atomic<bool> flag{false};
  return flag;
}

DockIconState& dock_icon_state() {
  static DockIconState state;
  return state;
}

bool set_app_handle_cell(const AppHandle& app) {
  auto& cell = handle_cell();
  std::lock_guard lock(cell.mu);
  if (cell.handle) return false;
  cell.handle = app;
  return true;
}

std::optional<AppHandle> app_handle_cell() {
  auto& cell = handle_cell();
  std::lock_guard lock(cell.mu);
  return cell.handle;
}

std::optional<int64_t> take_unexpected_close_minutes() {
  auto& cell = minutes_cell();
  std::lock_guard lock(cell.mu);
  return std::exchange(cell.minutes, std::nullopt);
}

void store_unexpected_close_minutes(int64_t minutes) {
  auto& cell = minutes_cell();
  std::lock_guard lock(cell.mu);
  cell.minutes = minutes;
}

void restore_unexpected_close_minutes(int64_t minutes) {
  auto& cell = minutes_cell();
  std::lock_guard lock(cell.mu);
  if (!cell.minutes) cell.minutes = minutes;
}

std::optional<int64_t> peek_unexpected_close_minutes() {
  auto& cell = minutes_cell();
  std::lock_guard lock(cell.mu);
  return cell.minutes;
}

std::atomic<bool>& exit_started() {
  static std::atomic<bool> flag{false};
  return flag;
}

void reset_process_values_for_tests() {
  kept_in_menu_bar() = false;
  {
    auto& d = dock_icon_state();
    std::lock_guard lock(d.mu);
    d.icon = DockIcon::Unknown;
    ++d.generation;
  }
  {
    auto& cell = handle_cell();
    std::lock_guard lock(cell.mu);
    cell.handle.reset();
  }
  {
    auto& cell = minutes_cell();
    std::lock_guard lock(cell.mu);
    cell.minutes.reset();
  }
  exit_started() = false;
}

}  // namespace holvanta
