// Overlay windows (idle indicator, eye-break reminder, update notice) and warning toasts.
//
// Both are small borderless, transparent, always-on-top windows titled "Holvanta" that never take
// the focus and are shown only once placed. Overlays are 360 x 64 points, centred 14 points below
// the top of the main display, and let the pointer through; toasts are 380 x 118 points, 28 points
// in from the bottom-right corner, keep receiving the pointer and close themselves after 6.2 s.
//
// - `encode_query_value`: query-string encoding of the pages' parameters (letters, digits and
//   "-._~" kept, a blank as "+", every other UTF-8 byte as "%XX").
// - `ui_lang`: "en" when the settings' language starts with "en", else "tr" (also unreadable).
// - `overlay_position` / `toast_position`: the physical placement on a monitor (pure).
// - `open_overlay_window`: answers the label of the window with that label (an existing one is
//   answered unchanged), none while overlay mode is on, or the shell's error text when the build or
//   the show fails. Any thread: window work is carried to the main thread.
// - `show_overlay_notification`: the command (title, body, optional lang; "tr" when absent); it does
//   not look at overlay mode. Errors: the clock's (before 1970), the shell's build or show failure.
// - `close_overlay_toast_later`: waits 6.2 s, then closes the toast when it still exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/command_spec.hpp"
#include "core/handle.hpp"
#include "util/error.hpp"

namespace holvanta {

struct MonitorInfo;

inline constexpr double kOverlayWidth = 360;
inline constexpr double kOverlayHeight = 64;
inline constexpr double kToastWidth = 380;
inline constexpr double kToastHeight = 118;
inline constexpr const char* kOverlayTitle = "Holvanta";

std::string encode_query_value(std::string_view text);
std::string ui_lang(const AppHandle& app);

std::pair<int32_t, int32_t> overlay_position(const MonitorInfo& monitor);
std::pair<int32_t, int32_t> toast_position(const MonitorInfo& monitor, double scale_factor);

Result<std::optional<std::string>> open_overlay_window(const AppHandle& app, const std::string& label,
                                                       const std::string& url);

Result<Json> show_overlay_notification(const AppHandle& app, const std::string& title, const std::string& body,
                                       const std::optional<std::string>& lang);
void close_overlay_toast_later(const AppHandle& app, const std::string& label);

}  // namespace holvanta
