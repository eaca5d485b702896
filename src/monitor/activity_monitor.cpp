#include "monitor/activity_monitor.hpp"

#include <utility>

#include "monitor/tick_time.hpp"

namespace holvanta {

Result<Restriction> restriction_from_json(const Json& j) {
  Restriction r;
  JsonObjectReader read(j, "Restriction");
  read.required("app_id", r.app_id)
      .required("display_name", r.display_name)
      .required("mode", r.mode)
      .optional("app_match", r.app_match);
  HV_CHECK(read.status());
  return r;
}

ActivityMonitor::ActivityMonitor(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

std::optional<std::string> ActivityMonitor::profile_id() const {
  std::lock_guard lock(mu_);
  return profile_id_;
}

std::map<std::string, Restriction> ActivityMonitor::blocked_rules() const {
  std::lock_guard lock(restrictions_mu_);
  return blocked_;
}

size_t ActivityMonitor::blocked_count() const {
  std::lock_guard lock(restrictions_mu_);
  return blocked_.size();
}

uint64_t ActivityMonitor::rules_generation() const {
  std::lock_guard lock(restrictions_mu_);
  return rules_generation_;
}

std::optional<Restriction> ActivityMonitor::claim_kill_attempt(const std::string& app_id, MonoTime now) {
  std::lock_guard lock(restrictions_mu_);
  auto rule = blocked_.find(app_id);
  if (rule == blocked_.end()) return std::nullopt;
  auto last = last_kill_attempt_.find(app_id);
  if (last != last_kill_attempt_.end() && (now < last->second || now - last->second < kKillThrottle)) {
    return std::nullopt;
  }
  last_kill_attempt_[app_id] = now;
  return rule->second;
}

void ActivityMonitor::forget_kill_attempt(const std::string& app_id) {
  std::lock_guard lock(restrictions_mu_);
  last_kill_attempt_.erase(app_id);
}

std::optional<ForegroundApp> ActivityMonitor::current_foreground_app() const {
  std::lock_guard lock(front_mu_);
  return current_app_;
}

void ActivityMonitor::close_segment_at(WallTime end) {
  Front old;
  {
    std::lock_guard lock(front_mu_);
    old.app = std::exchange(current_app_, std::nullopt);
    old.segment_start = std::exchange(segment_start_, std::nullopt);
    app_since_.reset();
  }
  if (old.app && old.segment_start) flush_segment(*old.app, *old.segment_start, end);
}

ActivityMonitor::Front ActivityMonitor::swap_front(const std::optional<ForegroundApp>& app, WallTime now) {
  std::lock_guard lock(front_mu_);
  Front old{std::exchange(current_app_, app), std::exchange(segment_start_, std::nullopt)};
  if (app) segment_start_ = now;
  app_since_ = app ? std::optional<WallTime>(now) : std::nullopt;
  return old;
}

std::optional<ActivityMonitor::Front> ActivityMonitor::restart_segment_if_due(WallTime now) {
  std::lock_guard lock(front_mu_);
  if (!current_app_ || !segment_start_) return std::nullopt;
  if (whole_seconds(*segment_start_, now) < kSegmentRestartSeconds) return std::nullopt;
  Front finished{current_app_, segment_start_};
  segment_start_ = now;
  return finished;
}

void ActivityMonitor::flush_segment(const ForegroundApp& app, WallTime start, WallTime end) {
  const int64_t duration = whole_seconds(start, end);
  if (duration < kMinSegmentSeconds) return;
  auto profile = profile_id();
  if (!profile) return;
  segments_.push({std::move(*profile), app.app_id, app.display_name, duration, start, end});
}

void ActivityMonitor::update_live_activity(WallTime now) {
  ActiveAppUpdate update;
  update.profile_id = profile_id();
  update.is_idle = true;
  {
    std::lock_guard lock(front_mu_);
    if (current_app_) {
      update.app_id = current_app_->app_id;
      update.display_name = current_app_->display_name;
      update.since = app_since_.value_or(now);
      update.is_idle = false;
    }
  }
  offer_active_app_update(*this, std::move(update));
}

void set_monitor_profile(ActivityMonitor& monitor, std::optional<std::string> profile_id) {
  monitor.close_segment_at(monitor.clock_->wall());
  std::lock_guard lock(monitor.mu_);
  monitor.profile_id_ = std::move(profile_id);
}

std::vector<ActivitySegment> take_activity_events(ActivityMonitor& monitor) { return monitor.segments().take_all(); }

void requeue_activity_events(ActivityMonitor& monitor, std::vector<ActivitySegment> segments) {
  monitor.segments().requeue_front(std::move(segments));
}

std::vector<SiteVisit> take_site_visits(ActivityMonitor& monitor) { return monitor.site_visits().take_all(); }

void requeue_site_visits(ActivityMonitor& monitor, std::vector<SiteVisit> visits) {
  monitor.site_visits().requeue_front(std::move(visits));
}

void offer_active_app_update(ActivityMonitor& monitor, ActiveAppUpdate update) {
  std::lock_guard lock(monitor.mu_);
  monitor.active_update_ = std::move(update);
}

std::optional<ActiveAppUpdate> take_active_app_update(ActivityMonitor& monitor) {
  std::lock_guard lock(monitor.mu_);
  return std::exchange(monitor.active_update_, std::nullopt);
}

void replace_restrictions(ActivityMonitor& monitor, const std::vector<Restriction>& rules) {
  std::map<std::string, Restriction> blocked;
  for (const auto& rule : rules) {
    if (rule.mode == "block") blocked.insert_or_assign(rule.app_id, rule);
  }
  std::lock_guard lock(monitor.restrictions_mu_);
  monitor.blocked_ = std::move(blocked);
  ++monitor.rules_generation_;
  std::erase_if(monitor.last_kill_attempt_, [&](const auto& entry) { return !monitor.blocked_.contains(entry.first); });
}

}  // namespace holvanta
