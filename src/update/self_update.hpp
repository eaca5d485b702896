// Self-update as the agent runs it: checks, installs with their events and the "update-indicator"
// notice, the restart into the new version, and the notice after it.
//
// `SelfUpdate` is the one per-process object of the flow. It owns the updater (update/updater.hpp)
// and the install lock (a single permit taken with a try, never waited for; released when an install
// fails, kept by a successful one since the process restarts). Log lines carry the target
// "holvanta_lib::auto_update" and the tag "[AutoUpdate]".
//
// - `check_update`: the updater's check; its error text as it stands.
// - `install_available_update`: with the lock free, logs "Installing {} (current {})", emits
//   "update-installing", shows the notice ("updating"), marks a clean exit, then downloads and
//   installs: each chunk feeds the progress throttle ("update-progress" and the notice's
//   `__progress` hook at most every 250 ms), the end of the download emits "update-downloaded" and
//   calls `__installing`. A failure restores the clean-exit mark, emits "update-failed" with the
//   updater's text, hides the notice, frees the lock and answers "install failed: {}". A success
//   allows quitting, waits 2.5 s, starts the relaunch helper when the program lies in an ".app"
//   bundle (never on Linux), and asks the shell for its restart. With the lock held it only logs
//   "Install already running" and answers success.
// - The notice: `show_update_notice` opens the overlay window (none while overlay mode is on);
//   `eval_in_update_notice` runs a script in it when it exists; `hide_update_notice` starts its
//   leaving animation and closes it 500 ms later; `show_post_update_notice` shows "updated" 2 s
//   after start-up for 6 s.
// - `confirm_started`: run by a newly started program; removes the previous version that an update
//   kept for the case that the new one did not start (update/replace.hpp).
// - `SelfUpdateSlot`: where start-up leaves the flow for the commands and the loop.
//
// Thread safety: every method may be called from any thread; window work goes to the main thread
// through the shell. Waits use the handle's `app_sleep`.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/handle.hpp"
#include "update/updater.hpp"
#include "util/error.hpp"
#include "util/wire.hpp"

namespace holvanta {
inline constexpr const char* kUpdateNoticeLabel = "update-indicator";

// How much of the new release has been downloaded; `total` is null while the size is unknown.
struct UpdateProgress {
  uint64_t downloaded = 0;
  std::optional<uint64_t> total;
};

template <>
struct WireRecord<UpdateProgress> {
  static constexpr std::string_view name = "UpdateProgress";
  static constexpr auto fields = std::tuple{
      wire_field("downloaded", &UpdateProgress::downloaded),
      wire_field("total", &UpdateProgress::total),
  };
};

// The version being installed.
inline constexpr WireEvent<std::string> kUpdateInstalling{"update-installing"};
inline constexpr WireEvent<UpdateProgress> kUpdateProgress{"update-progress"};
inline constexpr WireEvent<WireNull> kUpdateDownloaded{"update-downloaded"};
// The failure's text.
inline constexpr WireEvent<std::string> kUpdateFailed{"update-failed"};

// What the flow uses from the application layer; set once where the object is built.
struct SelfUpdateHooks {
  // Opens an overlay window on an embedded page: its label, none while overlay mode is on, or the
  // shell's error text.
  std::function<Result<std::optional<std::string>>(const AppHandle&, const std::string& label, const std::string& url)>
      open_overlay;
  // The overlay pages' language ("en" or "tr").
  std::function<std::string(const AppHandle&)> overlay_lang;
  // Starts a process with these arguments (the first is the program), detached, its standard
  // streams on the null device.
  std::function<Status(const std::vector<std::string>& argv)> start_detached;
  int own_pid = 0;
};

class SelfUpdate {
 public:
  SelfUpdate(std::shared_ptr<const update::Updater> updater, SelfUpdateHooks hooks);

  Result<std::optional<update::UpdateRecord>> check_update() const;
  Status install_available_update(const AppHandle& app, const update::UpdateRecord& release);

  void show_update_notice(const AppHandle& app, const std::string& state, const std::string& version) const;
  void eval_in_update_notice(const AppHandle& app, const std::string& script) const;
  void hide_update_notice(const AppHandle& app) const;
  void show_post_update_notice(const AppHandle& app, const std::string& running_version) const;

  bool confirm_started() const;
  const update::Updater& updater() const { return *updater_; }

 private:
  void start_relaunch_helper() const;

  std::shared_ptr<const update::Updater> updater_;
  SelfUpdateHooks hooks_;
  std::atomic<bool> installing_{false};  // the install lock
};

// This run's flow, a part of the process state (`app.process->part<SelfUpdateSlot>()`): set once by
// start-up before the shell delivers events, read from any thread afterwards. Null before start-up
// and in tests that build none.
struct SelfUpdateSlot {
  std::shared_ptr<SelfUpdate> flow;
};

void close_update_notice_later(const AppHandle& app);

}  // namespace holvanta
