#include "monitor/idle_pause.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/session_flags.hpp"
#include "monitor/media_owner.hpp"
#include "monitor/monitor_effects.hpp"
#include "monitor/monitor_events.hpp"
#include "platform/platform.hpp"
#include "store/app_state.hpp"
#include "store/usage_logs.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {
constexpr std::chrono::seconds kAssertionsEvery{3};
constexpr int64_t kInputAgainSeconds = 3;
// Beyond any idle time a desktop reports (a 32-bit count of milliseconds is 50 days): a larger
// reading is not a reading.
constexpr double kIdleReadable = 1e9;

std::string clock_time(WallTime t) {
  const std::tm tm = timefmt::local_tm(t);
  char buf[16];
  std::strftime(buf, sizeof(buf), "%H:%M:%S", &tm);
  return buf;
}

}  // namespace

void set_idle_paused(SessionFlags& flags, MonitorEffects& effects, bool paused) {
  if (flags.idle_paused.exchange(paused) == paused) return;
  emit_wire_event(effects, kIdlePauseChanged, paused);
  if (paused) {
    effects.show_idle_indicator();
  } else {
    effects.resume_idle_indicator();
  }
  effects.request_budget_push();
}

void reset_media_marks(SessionGuardState& s) {
  s.media_seen_at.reset();
  s.assertions_read_at.reset();
}

void run_idle_step(GuardContext& c, SessionGuardState& s, const std::string& profile, bool blocked, WallTime now,
                   std::chrono::nanoseconds now_boot) {
  const bool paused = c.flags.idle_paused.load();
  const bool log_open = usage_log_open(c, s);
  const auto lift = [&] {
    set_idle_paused(c.flags, c.effects, false);
    reset_media_marks(s);
  };

  if (blocked) {
    if (paused) set_idle_paused(c.flags, c.effects, false);
    reset_media_marks(s);
    return;
  }
  if (!s.pause_on_idle) {
    if (paused && !log_open) {
      if (!resume_usage_timer(*c.state.db, c.clock, profile, now)) s.resume_from = now;
      log::info(log_target::kSessionGuard, "[SessionGuard] Idle pause off, timer counting again");
    }
    if (paused) {
      lift();
    } else {
      reset_media_marks(s);
    }
    return;
  }
  if (paused == log_open) {
    // Paused with a log open (a command restarted the timer), or not counting: nothing to pause.
    if (paused) {
      lift();
    } else {
      reset_media_marks(s);
    }
    return;
  }

  const auto threshold = static_cast<int64_t>(s.idle_threshold_seconds);
  const int64_t media_from = std::min<int64_t>(std::max<int64_t>(threshold - 6, 0), 20);
  if (!paused && s.input_not_before && now_boot - *s.input_not_before < std::chrono::seconds(media_from)) {
    // The idle time cannot have reached S since it was last read: the child is present.
    s.media_owner_logged.reset();
    reset_media_marks(s);
    return;
  }
  const auto seconds = c.platform.idle_seconds();
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > kIdleReadable) return;
  const auto idle = static_cast<int64_t>(*seconds);
  // The reading is truncated to whole seconds and taken a little after `now_boot`: a second earlier
  // keeps the bound on the safe side.
  s.input_not_before = now_boot - std::chrono::seconds(idle + 1);
  if (idle < threshold) s.media_owner_logged.reset();

  if (paused) {
    if (idle >= kInputAgainSeconds) return;
    reset_media_marks(s);
    auto resumed = resume_usage_timer(*c.state.db, c.clock, profile, now);
    if (!resumed) {
      log::error(log_target::kSessionGuard, "[SessionGuard] Failed to resume after idle: {}", resumed.error().message);
      s.resume_from = now;
    } else {
      log::info(log_target::kSessionGuard, "[SessionGuard] Input again, idle pause over");
    }
    set_idle_paused(c.flags, c.effects, false);
    return;
  }

  if (idle < media_from) {
    reset_media_marks(s);
    return;
  }
  if (!s.assertions_read_at || now_boot - *s.assertions_read_at >= kAssertionsEvery) {
    s.assertions_read_at = now_boot;
    auto holders = c.platform.display_sleep_assertion_holders();
    if (auto owner = holders ? find_media_owner(*holders) : std::nullopt) {
      if (idle >= threshold && owner != s.media_owner_logged) {
        log::info(log_target::kSessionGuard, "[SessionGuard] No input for {}s, but media is playing: {}", idle, *owner);
        s.media_owner_logged = *owner;
      }
      s.media_seen_at = now;
    }
  }

  WallTime idle_start = now - std::chrono::seconds(idle);
  if (s.media_seen_at && *s.media_seen_at > idle_start) idle_start = *s.media_seen_at;
  const int64_t idle_for = whole_seconds(idle_start, now);
  if (idle_for < threshold) return;
  if (auto st = suspend_usage_timer(*c.state.db, c.clock, profile, idle_start); !st) {
    log::error(log_target::kSessionGuard, "[SessionGuard] Failed to pause the idle timer: {}", st.error().message);
    return;
  }
  log::info(log_target::kSessionGuard, "[SessionGuard] No input for {}s, timer paused from {}", idle_for,
            clock_time(idle_start));
  set_idle_paused(c.flags, c.effects, true);
}

}  // namespace holvanta
