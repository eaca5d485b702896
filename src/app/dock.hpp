// The Dock icon, the menu-bar-only mode, bringing the main window forward, and the quit decision.
//
// There is no Dock on Linux: the decision is the same and reaches the shell as its activation policy
// (Regular: with an icon, Accessory: without), which the shell maps to the main window's task-bar
// entry.
//
// - `wanted_dock_icon`: the decision itself, from its inputs (pure).
// - `apply_dock_policy`: reads the settings row and the flags, decides, and sends the activation
//   policy when it differs from the one last applied (`ProcessState::dock_icon`). The lock of
//   `dock_icon` is held across the decision and the request, so concurrent calls never send
//   opposite policies out of order. On the main thread the request runs at once; elsewhere it is
//   queued to the main thread, and a queued request that a newer decision has overtaken is dropped.
//   A refused request is logged "[Dock] could not change the Dock icon: {}" and retried by the next
//   call. Any thread; never fails towards the caller.
// - `is_overlay_mode`: AppState's overlay flag; false before AppState exists.
// - `show_main_window`: clears `kept_in_menu_bar`, applies the policy, then shows, restores and
//   focuses window "main" (failures ignored).
// - `keep_in_menu_bar`: after a refused quit: unless overlay mode is on, marks the agent as kept in
//   the menu bar, hides "main" and applies the policy (which then hides the icon).
// - `dock_reapply_task`: after a reopen, while the recorded icon is hidden, sends the hidden policy
//   again after 150 ms, 500 ms and 1.5 s.
// - `quit_request_handler`: whether a quit the system asks for may go ahead. A session that is
//   logging out, restarting or shutting down is never held up; otherwise a refused quit keeps the
//   agent in the menu bar (through `keep_in_menu_bar` on the runtime).
#pragma once

#include "core/handle.hpp"

namespace holvanta {
struct DockInputs {
  bool overlay_mode = false;
  bool hidden_mode = false;
  bool onboarding_completed = false;
  bool pin_stored = false;
  bool kept_in_menu_bar = false;
};

DockIcon wanted_dock_icon(const DockInputs& in);

void apply_dock_policy(const AppHandle& app);
bool is_overlay_mode(const AppHandle& app);
void show_main_window(const AppHandle& app);
void keep_in_menu_bar(const AppHandle& app);
void dock_reapply_task(const AppHandle& app);

// Why the system asks the agent to quit.
enum class QuitReason {
  UserQuit,      // the application menu's Quit, the Dock's Quit, the quit shortcut
  LogOut,        // the user's session is logging out
  ReallyLogOut,  // a log-out that skips confirmation
  Restart,       // the machine restarts
  ShutDown,      // the machine shuts down
};

enum class QuitAnswer { TerminateNow, TerminateCancel };

// Before start-up has registered `AppState`, every quit goes ahead.
QuitAnswer quit_request_handler(const AppHandle& app, QuitReason reason);

}  // namespace holvanta
