// The Dock icon and bringing the main window forward.
//
// There is no Dock on Linux: the decision is the same and reaches the shell as its activation policy
// (Regular: with an icon, Accessory: without), which the shell maps to the main window's task-bar
// entry.
//
// - `wanted_dock_icon`: the decision itself, from its inputs (pure).
// - `apply_dock_policy`: reads the settings row and the flags, decides, and sends the activation
//   policy when it differs from the one last applied (`AppProcessState::dock_icon`). The lock of
//   `dock_icon` is held across the decision and the request, so concurrent calls never send
//   opposite policies out of order. On the main thread the request runs at once; elsewhere it is
//   queued to the main thread, and a queued request that a newer decision has overtaken is dropped.
//   A refused request is logged "[Dock] could not change the Dock icon: {}" and retried by the next
//   call. Any thread; never fails towards the caller.
// - `is_overlay_mode`: AppState's overlay flag; false before AppState exists.
// - `show_main_window`: applies the policy, then shows, restores and focuses window "main"
//   (failures ignored).
// Linux asks an application to quit through no menu or Dock: the end of the desktop session ends
// the agent (a signal), a closed main window and the tray's quit item reach the page, so there is
// no quit request to refuse and keep the agent in the menu bar for, and no Dock that takes the
// hidden icon back after a reopen.
#pragma once

#include "app/process_state.hpp"
#include "core/handle.hpp"

namespace holvanta {
struct DockInputs {
  bool overlay_mode = false;
  bool hidden_mode = false;
  bool onboarding_completed = false;
  bool pin_stored = false;
};

DockIcon wanted_dock_icon(const DockInputs& in);

void apply_dock_policy(const AppHandle& app);
bool is_overlay_mode(const AppHandle& app);
void show_main_window(const AppHandle& app);

}  // namespace holvanta
