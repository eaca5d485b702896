#include "shell/gtk/gtk_automation.hpp"

#include <array>

#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {
class DriverAutomation final : public WebAutomation {
 public:
  DriverAutomation(std::string name, std::string version) : name_(std::move(name)), version_(std::move(version)) {}

  void attach(WebKitWebContext* context, std::function<WebKitWebView*()> main_view) override {
    main_view_ = std::move(main_view);
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(&DriverAutomation::on_started), this);
  }

 private:
  static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<DriverAutomation*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->name_.c_str());
    auto version = parse_version(self->version_);
    webkit_application_info_set_version(info, version[0], version[1], version[2]);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&DriverAutomation::on_create_web_view), self);
    log::info(log_target::kShell, "[Shell] an automation session started");
  }

  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<DriverAutomation*>(data);
    return self->main_view_ ? self->main_view_() : nullptr;
  }

  static std::array<guint64, 3> parse_version(const std::string& text) {
    std::array<guint64, 3> parts{0, 0, 0};
    size_t index = 0;
    for (char c : text) {
      if (c == '.') {
        if (++index == parts.size()) break;
      } else if (c >= '0' && c <= '9') {
        parts[index] = parts[index] * 10 + static_cast<guint64>(c - '0');
      } else {
        break;
      }
    }
    return parts;
  }

  std::string name_;
  std::string version_;
  std::function<WebKitWebView*()> main_view_;
};

}  // namespace

std::shared_ptr<WebAutomation> make_web_automation(std::string name, std::string version) {
  return std::make_shared<DriverAutomation>(std::move(name), std::move(version));
}

}  // namespace holvanta
