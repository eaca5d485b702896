#include "app/automation_run.hpp"

#include "config/app_config.hpp"
#include "platform/linux/linux_platform.hpp"
#include "shell/gtk/gtk_automation.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {
// The session and the machine go on, so a request is answered as not carried out, as a system that
// refuses it would answer.
class RecordedSessionRequests final : public SessionRequests {
 public:
  void logout(Platform::SessionRequestDone done) override {
    log::warn(log_target::kPlatform, "[Platform] log-out requested; recorded only");
    if (done) done(fail("recorded only"));
  }
  void shutdown(Platform::SessionRequestDone done) override {
    log::warn(log_target::kPlatform, "[Platform] shut-down requested; recorded only");
    if (done) done(fail("recorded only"));
  }
};

}  // namespace

RunOptions automation_run_options(bool driven) {
  RunOptions options;
  options.session_requests = std::make_shared<RecordedSessionRequests>();
  if (driven) {
    const AppConfig& config = app_config();
    options.automation = make_web_automation(config.product_name, config.version);
  }
  return options;
}

}  // namespace holvanta
