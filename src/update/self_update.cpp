#include "update/self_update.hpp"

#include <fmt/format.h>

#include "core/main_thread.hpp"
#include "shell/shell.hpp"
#include "store/app_state.hpp"
#include "store/settings.hpp"
#include "update/relaunch.hpp"
#include "update/replace.hpp"
#include "update/update_pacing.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/runtime.hpp"

namespace holvanta {
namespace {

constexpr auto kNoticeCloseDelay = std::chrono::milliseconds(500);
constexpr auto kRestartDelay = std::chrono::milliseconds(2500);

void set_clean_exit_mark(const AppHandle& app, int32_t clean) { (void)set_clean_exit(*app.state->db, clean); }

}  // namespace

SelfUpdate::SelfUpdate(std::shared_ptr<const update::Updater> updater, SelfUpdateHooks hooks)
    : updater_(std::move(updater)), hooks_(std::move(hooks)) {}

Result<std::optional<update::UpdateRecord>> SelfUpdate::check_update() const { return updater_->check(); }

Status SelfUpdate::install_available_update(const AppHandle& app, const update::UpdateRecord& release) {
  bool expected = false;
  if (!installing_.compare_exchange_strong(expected, true)) {
    log::info(log_target::kAutoUpdate, "[AutoUpdate] Install already running");
    return {};
  }
  log::info(log_target::kAutoUpdate, "[AutoUpdate] Installing {} (current {})", release.version,
            release.current_version);
  emit_wire_event(*app.shell, kUpdateInstalling, release.version);
  show_update_notice(app, "updating", release.version);
  set_clean_exit_mark(app, 1);

  update::ProgressThrottle throttle(app.clock->monotonic());
  update::DownloadCallbacks callbacks;
  callbacks.on_chunk = [&](uint64_t length, std::optional<uint64_t> total) {
    auto report = throttle.on_chunk(length, total, app.clock->monotonic());
    if (!report) return;
    emit_wire_event(*app.shell, kUpdateProgress, UpdateProgress{report->downloaded, report->total});
    if (report->fraction)
      eval_in_update_notice(app, fmt::format("window.__progress && window.__progress({:.3f})", *report->fraction));
  };
  callbacks.on_finished = [&] {
    emit_wire_event(*app.shell, kUpdateDownloaded, WireNull{});
    eval_in_update_notice(app, "window.__installing && window.__installing()");
  };

  auto installed = updater_->download_and_install(release, callbacks);
  if (!installed) {
    const std::string text = installed.error().message;
    set_clean_exit_mark(app, 0);
    emit_wire_event(*app.shell, kUpdateFailed, text);
    hide_update_notice(app);
    installing_.store(false);
    return fail("install failed: " + text, installed.error().kind, installed.error().code);
  }

  log::info(log_target::kAutoUpdate, "[AutoUpdate] Installed, restarting");
  app.state->quit_allowed->set(true);
  app_sleep(app, kRestartDelay);
  start_relaunch_helper();
  app.shell->restart();
  return {};
}

void SelfUpdate::start_relaunch_helper() const {
  const auto& exe = updater_->executable();
  if (exe.empty()) return;
  auto bundle = update::find_app_bundle(exe);
  if (!bundle || !hooks_.start_detached) return;
  if (auto st = hooks_.start_detached(update::relaunch_helper_args(hooks_.own_pid, exe, *bundle)); !st)
    log::warn(log_target::kAutoUpdate, "[AutoUpdate] relaunch helper not started: {}", st.error().message);
}

void SelfUpdate::show_update_notice(const AppHandle& app, const std::string& state, const std::string& version) const {
  if (!hooks_.open_overlay) return;
  const std::string lang = hooks_.overlay_lang ? hooks_.overlay_lang(app) : "tr";
  // The version is a semantic version (letters, digits, ".", "-", "+"), safe in the query as it is.
  auto opened = hooks_.open_overlay(
      app, kUpdateNoticeLabel, fmt::format("update-indicator.html?lang={}&state={}&version={}", lang, state, version));
  if (!opened) log::warn(log_target::kAutoUpdate, "[AutoUpdate] could not show the notice: {}", opened.error().message);
}

void SelfUpdate::eval_in_update_notice(const AppHandle& app, const std::string& script) const {
  to_main(app, [shell = app.shell, script] {
    if (shell->has_window(kUpdateNoticeLabel)) (void)shell->eval_script(kUpdateNoticeLabel, script);
  });
}

void SelfUpdate::hide_update_notice(const AppHandle& app) const {
  to_main(app, [app] {
    if (!app.shell->has_window(kUpdateNoticeLabel)) return;
    (void)app.shell->eval_script(kUpdateNoticeLabel, "window.__out && window.__out()");
    app.runtime->spawn_blocking([app] { close_update_notice_later(app); });
  });
}

void SelfUpdate::show_post_update_notice(const AppHandle& app, const std::string& running_version) const {
  app_sleep(app, std::chrono::seconds(2));
  show_update_notice(app, "updated", running_version);
  app_sleep(app, std::chrono::seconds(6));
  hide_update_notice(app);
}

bool SelfUpdate::confirm_started() const {
  const auto& exe = updater_->executable();
  if (exe.empty() || !update::confirm_started(exe)) return false;
  log::info(log_target::kAutoUpdate, "[AutoUpdate] the new version started; the previous one is removed");
  return true;
}

void close_update_notice_later(const AppHandle& app) {
  app_sleep(app, kNoticeCloseDelay);
  to_main(app, [shell = app.shell] {
    if (shell->has_window(kUpdateNoticeLabel)) (void)shell->close_window(kUpdateNoticeLabel);
  });
}

}  // namespace holvanta
