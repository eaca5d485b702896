// What the window tests need of the display, seen from outside the program: find top-level windows
// by role (GtkShell sets a window's role to its label), read whether they are mapped, wait for
// changes, and send the close request a window manager would. Kept apart because Xlib's headers
// define macros (Status, None, …) that clash with ours.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace holvanta::guitest {

// What a window manager sends when the user clicks the close button. False when no window has
// this role.
bool send_close_request(const std::string& role);

// What a window manager's minimise button does: asks for the window with this role to be
// iconified (ICCCM WM_CHANGE_STATE). False when no window has this role.
bool send_iconify_request(const std::string& role);

// What any other client of the display may do to the window with this role: destroy it, unmap it,
// or close its creator's connection (xkill). False when no window has this role.
bool destroy_window(const std::string& role);
bool unmap_window(const std::string& role);
// Gives the window with this role the keyboard and presses the keys (X keysym names) together, as a
// child at the keyboard would; false when there is no such window.
bool press_chord(const std::string& role, const std::vector<std::string>& keys);
bool kill_client_of(const std::string& role);

// Whether a window manager has taken charge of $DISPLAY (it names itself on the root window).
bool window_manager_running();

// Whether a top-level window of this X class (its WM_CLASS name, "xterm") is mapped.
bool class_mapped(const std::string& res_name);

// Whether a window of this X class that names no role is mapped: GtkShell gives each of its windows
// its label as role, and the toolkit's inspector window has none.
bool mapped_without_role(const std::string& res_name);
// Points the root window's _NET_SUPPORTING_WM_CHECK at the mapped window of this X class, as any
// client may; the window it named before (0 for none), or nullopt when there is no such window.
std::optional<unsigned long> point_wm_check_at(const std::string& res_name);
// Points it back at `window`.
bool set_wm_check(unsigned long window);

// The colours of the whole screen, sampled on a grid: the share of the most common colour and how
// many colours there are. nullopt when the display cannot be read.
struct ScreenColours {
  double top_share = 1.0;
  size_t distinct = 0;
};
std::optional<ScreenColours> sample_screen();
// The share of the screen, sampled on the same grid, that has the colour 0xRRGGBB.
std::optional<double> colour_share(unsigned long rgb);

// A plain window on top of every other, that no window manager handles, over the left
// `width_share` of the screen (the whole of it by default); it goes when the object goes.
class ScreenCover {
 public:
  explicit ScreenCover(double width_share = 1.0);
  ~ScreenCover();
  ScreenCover(const ScreenCover&) = delete;
  ScreenCover& operator=(const ScreenCover&) = delete;
  bool ok() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The screen's top-level windows drawn off screen, as a compositing desktop draws them: X then
// tells none of them it is covered. Drawn on screen again when the object goes.
class CompositingDesktop {
 public:
  CompositingDesktop();
  ~CompositingDesktop();
  CompositingDesktop(const CompositingDesktop&) = delete;
  CompositingDesktop& operator=(const CompositingDesktop&) = delete;
  bool ok() const;

 private:
  void* display_ = nullptr;  // Display*
};

class DisplayWatch {
 public:
  DisplayWatch();  // opens $DISPLAY; `ok()` tells whether that worked
  ~DisplayWatch();
  bool ok() const;

  // Whether the window with this role is mapped; nullopt when there is none.
  std::optional<bool> mapped(const std::string& role);
  // The size of the window with this role (width, height); nullopt when there is none.
  std::optional<std::pair<int, int>> size(const std::string& role);
  // The largest size (width, height) the size hints of the window with this role allow; nullopt
  // when they set none (or there is no such window).
  std::optional<std::pair<int, int>> max_size(const std::string& role);
  // Whether the window with this role asks to be on every workspace; nullopt when there is none.
  std::optional<bool> on_all_workspaces(const std::string& role);
  // Whether the window with this role holds every one of these _NET_WM_STATE atoms
  // ("_NET_WM_STATE_FULLSCREEN", ...); nullopt when there is none.
  std::optional<bool> has_states(const std::string& role, const std::vector<std::string>& states);
  // Whether a window whose role starts with `prefix` exists.
  bool exists_with_role_prefix(const std::string& prefix);
  // The roles that start with `prefix`.
  std::vector<std::string> roles_with_prefix(const std::string& prefix);
  // Re-checks `done` after every change of the top-level windows, until it holds or `timeout`.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether the display opened; a FAIL line says so when not (the test then ends with 1).
inline bool came_up(const DisplayWatch& display) {
  if (display.ok()) return true;
  std::cout << "FAIL no display" << std::endl;
  return false;
}

}  // namespace holvanta::guitest
