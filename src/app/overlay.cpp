#include "app/overlay.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/dock.hpp"
#include "core/main_thread.hpp"
#include "shell/shell.hpp"
#include "store/app_state.hpp"
#include "store/settings.hpp"
#include "util/json.hpp"
#include "util/runtime.hpp"

namespace holvanta {
namespace {

WindowSpec floating_spec(const std::string& label, const std::string& url, double width, double height) {
  WindowSpec spec;
  spec.label = label;
  spec.url = url;
  spec.title = kOverlayTitle;
  spec.width = width;
  spec.height = height;
  spec.visible = false;  // shown once placed
  spec.focus = false;
  spec.decorations = false;
  spec.resizable = false;
  spec.minimizable = false;
  spec.maximizable = false;
  spec.closable = true;
  spec.always_on_top = true;
  spec.transparent = true;
  spec.shadow = false;
  spec.all_workspaces = true;
  return spec;
}

int32_t round_half_away(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

std::string encode_query_value(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string ui_lang(const AppHandle& app) {
  auto s = load_settings(*app.state->db);
  if (s && s->language.starts_with("en")) return "en";
  return "tr";
}

std::pair<int32_t, int32_t> overlay_position(const MonitorInfo& m) {
  double s = m.scale_factor;
  int64_t width = static_cast<int64_t>(m.width);
  int64_t x = m.x + (width - round_half_away(kOverlayWidth * s)) / 2;  // truncates towards zero
  int64_t y = m.y + round_half_away(14 * s);
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

std::pair<int32_t, int32_t> toast_position(const MonitorInfo& m, double s) {
  int64_t margin = round_half_away(28 * s);
  auto axis = [&](int64_t pos, int64_t size, double window) {
    return std::max(pos + size - round_half_away(window * s) - margin, pos + margin);
  };
  return {static_cast<int32_t>(axis(m.x, m.width, kToastWidth)),
          static_cast<int32_t>(axis(m.y, m.height, kToastHeight))};
}

Result<std::optional<std::string>> open_overlay_window(const AppHandle& app, const std::string& label,
                                                       const std::string& url) {
  return on_main(app, [&]() -> Result<std::optional<std::string>> {
    Shell& shell = *app.shell;
    if (shell.has_window(label)) return label;
    if (is_overlay_mode(app)) return std::nullopt;
    HV_CHECK(shell.create_window(floating_spec(label, url, kOverlayWidth, kOverlayHeight)));
    if (auto monitor = shell.primary_monitor()) {
      auto [x, y] = overlay_position(*monitor);
      (void)shell.set_physical_position(label, x, y);
    }
    (void)shell.set_ignore_cursor_events(label, true);
    (void)shell.set_always_on_top(label, true);
    HV_CHECK(shell.show_window(label));
    return label;
  });
}

Result<Json> show_overlay_notification(const AppHandle& app, const std::string& title, const std::string& body,
                                       const std::optional<std::string>& lang) {
  auto since_epoch = app.clock->wall().time_since_epoch();
  if (since_epoch.count() < 0) return fail("system clock is set before 1970");
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  std::string label = fmt::format("warning-overlay-{}", millis);
  std::string url = fmt::format("overlay-toast.html?title={}&body={}&lang={}", encode_query_value(title),
                                encode_query_value(body), encode_query_value(lang.value_or("tr")));
  HV_CHECK(on_main(app, [&]() -> Status {
    Shell& shell = *app.shell;
    HV_CHECK(shell.create_window(floating_spec(label, url, kToastWidth, kToastHeight)));
    // Without a way to ask which monitor holds the new window, the main display stands for it.
    if (auto monitor = shell.primary_monitor()) {
      double scale = monitor->scale_factor > 0 ? monitor->scale_factor : 1.0;
      auto [x, y] = toast_position(*monitor, scale);
      (void)shell.set_physical_position(label, x, y);
    }
    (void)shell.set_always_on_top(label, true);
    return shell.show_window(label);
  }));
  // The wait runs on the blocking pool so that it never holds a command worker for 6.2 s.
  auto handle = app;
  app.runtime->spawn_blocking([handle, label] { close_overlay_toast_later(handle, label); });
  return Json();
}

void close_overlay_toast_later(const AppHandle& app, const std::string& label) {
  app_sleep(app, std::chrono::milliseconds(6200));
  to_main(app, [shell = app.shell, label] {
    if (shell->has_window(label)) (void)shell->close_window(label);
  });
}

}  // namespace holvanta
