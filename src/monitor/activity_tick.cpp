#include "monitor/activity_tick.hpp"

#include "monitor/activity_monitor.hpp"
#include "monitor/kill.hpp"
#include "monitor/monitor_effects.hpp"
#include "monitor/monitor_events.hpp"
#include "platform/platform.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {
constexpr std::chrono::seconds kLiveReportEvery{60};
constexpr size_t kSameProgramKept = 256;
}  // namespace

ActivityTicker::ActivityTicker(ActivityMonitor& monitor, Platform& platform, const Clock& clock,
                               MonitorEffects& effects)
    : monitor_(monitor), platform_(platform), clock_(clock), effects_(effects) {}

void ActivityTicker::tick() {
  std::optional<ForegroundApp> app = foreground_app_from(platform_.frontmost_app());
  lock_screen_in_front_ = app && is_lock_screen_id(app->app_id);
  if (lock_screen_in_front_) app.reset();
  const TickReading reading = read_tick(clock_);
  const WallTime now = reading.wall;

  if (last_tick_) {
    const TickStep step = step_between(*last_tick_, reading);
    if (step.sleep) {
      log::info(log_target::kActivity,
                "[Activity] {}s gap since last tick (sleep or suspend), closing session at last tick",
                step.awake_elapsed);
    } else if (step.clock_change) {
      log::info(log_target::kActivity, "[Activity] Clock changed ({}s on the wall clock), closing session at last tick",
                step.elapsed);
    }
    if (step.is_break()) monitor_.close_segment_at(last_tick_->wall);
  }
  last_tick_ = reading;

  const auto current = monitor_.current_foreground_app();
  const bool same =
      (current ? std::optional(current->app_id) : std::nullopt) == (app ? std::optional(app->app_id) : std::nullopt);
  if (!same) {
    auto old = monitor_.swap_front(app, now);
    if (old.app && old.segment_start) monitor_.flush_segment(*old.app, *old.segment_start, now);
    if (app) enforce(*app);
    monitor_.update_live_activity(now);
    last_update_at_ = reading.since_boot;
    emit_wire_event(effects_, kForegroundAppChanged, foreground_app_view(app));
  } else {
    if (app) enforce(*app);
    if (auto finished = monitor_.restart_segment_if_due(now)) {
      monitor_.flush_segment(*finished->app, *finished->segment_start, now);
    }
    if (!last_update_at_ || reading.since_boot - *last_update_at_ >= kLiveReportEvery) {
      monitor_.update_live_activity(now);
      last_update_at_ = reading.since_boot;
    }
  }
  sweep(reading.since_boot);
}

void ActivityTicker::sweep(std::chrono::nanoseconds now_boot) {
  if (monitor_.blocked_count() == 0) {
    last_sweep_.reset();
    return;
  }
  if (last_sweep_ && now_boot - *last_sweep_ < kKillThrottle) return;
  last_sweep_ = now_boot;
  for (const auto& running : platform_.running_apps()) {
    auto app = foreground_app_from(running);
    if (app && !is_lock_screen_id(app->app_id)) enforce(*app);
  }
}

const std::vector<std::string>& ActivityTicker::same_program_rules(const ForegroundApp& app) {
  static const std::vector<std::string> kNone;
  if (!app.pid) return kNone;
  const uint64_t generation = monitor_.rules_generation();
  if (generation != same_program_generation_ || same_program_.size() >= kSameProgramKept) {
    same_program_.clear();
    same_program_generation_ = generation;
  }
  const auto key = std::make_tuple(*app.pid, app.start_time, app.app_id);
  if (auto known = same_program_.find(key); known != same_program_.end()) return known->second;
  std::vector<std::string> bundle_ids;
  for (const auto& [id, rule] : monitor_.blocked_rules()) {
    if (id.starts_with(kBundleIdPrefix)) bundle_ids.push_back(id.substr(kBundleIdPrefix.size()));
  }
  std::vector<std::string> found;
  if (!bundle_ids.empty()) {
    for (const auto& id : platform_.ids_of_same_program(*app.pid, app.start_time, bundle_ids)) {
      found.push_back(std::string(kBundleIdPrefix) + id);
    }
  }
  return same_program_[key] = std::move(found);
}

void ActivityTicker::enforce(const ForegroundApp& app) {
  // A rule for any id the application goes by reaches it.
  const MonoTime now = clock_.monotonic();
  std::optional<Restriction> rule = monitor_.claim_kill_attempt(app.app_id, now);
  for (size_t i = 0; !rule && i < app.aliases.size(); ++i) rule = monitor_.claim_kill_attempt(app.aliases[i], now);
  if (!rule) {
    for (const auto& id : same_program_rules(app)) {
      if ((rule = monitor_.claim_kill_attempt(id, now))) break;
    }
  }
  if (!rule) return;
  KillSpec spec;
  spec.app_id = rule->app_id;
  spec.process_name = rule->app_match;
  spec.pid = app.pid;
  if (app.pid && app.start_time != 0) spec.pid_start_time = app.start_time;
  spec.with_descendants = true;
  const KillResult result = kill_matching_processes(platform_, spec);
  if (!result.matched()) {
    monitor_.forget_kill_attempt(rule->app_id);
    return;
  }
  // Refusals are logged by the kill; the page hears only of a process really ended.
  if (result.killed_pids.empty()) return;
  emit_wire_event(effects_, kBlockedAppKilled, BlockedAppKilled{app.app_id, rule->display_name});
}

}  // namespace holvanta
