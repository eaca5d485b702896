#include "sync/scheduler.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "core/process_state.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "store/usage_logs.hpp"
#include "sync/sync_events.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/tick_thread.hpp"

namespace holvanta {

using std::chrono::seconds;

const std::array<ScheduleRow, 6>& job_schedule() {
  static const std::array<ScheduleRow, 6> rows{{
      {0x01f, {seconds(600), seconds(60), seconds(60)}},
      {0x00c, {std::nullopt, std::nullopt, seconds(10)}},
      {0x020, {seconds(60), seconds(60), seconds(60)}},
      {0x040, {seconds(120), seconds(120), seconds(120)}},
      {0x080, {seconds(3), seconds(3), seconds(3)}},
      {0x100, {seconds(21600), seconds(21600), seconds(21600)}},
  }};
  return rows;
}

DuePlan plan_due(const LastRuns& last, MonoTime now, PollColumn column) {
  DuePlan plan;
  const auto& rows = job_schedule();
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& interval = rows[i].interval[static_cast<size_t>(column)];
    if (!interval) continue;
    if (!last[i] || *last[i] + *interval <= now) {
      plan.bits |= rows[i].bits;
    } else {
      MonoTime due = *last[i] + *interval;
      if (!plan.next_due || due < *plan.next_due) plan.next_due = due;
    }
  }
  return plan;
}

std::chrono::nanoseconds idle_wait(const DuePlan& plan, MonoTime now) {
  if (!plan.next_due) return seconds(60);
  return std::max(std::chrono::nanoseconds(0), std::chrono::nanoseconds(*plan.next_due - now));
}

void renew_rows(LastRuns& last, uint32_t bits, MonoTime at) {
  const auto& rows = job_schedule();
  for (size_t i = 0; i < rows.size(); ++i)
    if ((rows[i].bits & bits) == rows[i].bits) last[i] = at;
}

namespace {

std::string domain_list(const std::vector<std::string>& domains) {
  std::string out = "[";
  for (size_t i = 0; i < domains.size(); ++i) out += (i ? ", \"" : "\"") + domains[i] + "\"";
  return out + "]";
}

// Runs one step behind a barrier: whatever it throws ends that step only (logged), never the pass
// or the scheduler's thread. Answers the step's result (whether it ran to its end for a step
// without one), none when it threw.
template <typename F, typename R = std::invoke_result_t<F>>
std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> guarded(const char* step, F&& f) {
  try {
    if constexpr (std::is_void_v<R>) {
      f();
      return true;
    } else {
      return std::optional<R>(f());
    }
  } catch (const std::exception& e) {
    log::error(log_target::kSyncScheduler, "[Scheduler] {} failed: {}", step, e.what());
  } catch (...) {
    log::error(log_target::kSyncScheduler, "[Scheduler] {} failed", step);
  }
  if constexpr (std::is_void_v<R>) {
    return false;
  } else {
    return std::nullopt;
  }
}

// Releases the sync-in-progress flag however the pass ends.
struct FlagRelease {
  std::atomic<bool>& flag;
  ~FlagRelease() { flag.store(false); }
};

}  // namespace

SyncScheduler::SyncScheduler(SyncContext context, SyncSteps steps, SyncSignal& signal)
    : ctx_(std::move(context)), steps_(std::move(steps)), signal_(signal) {}

SyncScheduler::~SyncScheduler() { stop(); }

SyncScheduler::Tick SyncScheduler::tick() {
  Tick out;
  const MonoTime now = ctx_.clock->monotonic();
  const bool joined = signal_.connected.load(std::memory_order_acquire);
  auto open = open_usage_log_id(*ctx_.state->db);
  const bool timer_running = open && open->has_value();
  PollColumn column = joined          ? PollColumn::Joined
                      : timer_running ? PollColumn::NotJoinedTimerRunning
                                      : PollColumn::NotJoinedIdle;
  DuePlan plan = plan_due(last_, now, column);
  uint32_t bits = plan.bits | signal_.take();
  if (!bits) {
    out.wait = idle_wait(plan, now);
    return out;
  }
  bool expected = false;
  if (!ctx_.state->sync_in_progress->compare_exchange_strong(expected, true)) {
    signal_.pending.fetch_or(bits);
    signal_.notify();
    out.busy = true;
    out.wait = seconds(2);
    return out;
  }
  {
    FlagRelease release{*ctx_.state->sync_in_progress};
    if (observer_) observer_(bits);
    run_pass(bits);
  }
  renew_rows(last_, bits, now);
  out.bits = bits;
  return out;
}

void SyncScheduler::run_pass(uint32_t started) {
  AppState& state = *ctx_.state;
  auto service = sync_service_from_config(*state.db, new_transport(ctx_.process->transport_factory));
  if (!service) return;
  service->client.set_cancel(cancel_);

  ProfileId profile = state.active_profile_id->get();
  if (!profile) {
    if (auto config = load_device_config(*state.db)) profile = config->profile_id;
  }
  uint32_t bits = started;
  std::vector<std::string> domains;
  ProfileId adopted;

  if ((bits & JOB_CONFIG) && steps_.pull_config) {
    auto pulled = guarded("config pull", [&] { return steps_.pull_config(*service, profile); });
    auto& outcome = pulled ? *pulled : *(pulled = SyncExpected<ConfigPullOutcome>(ConfigPullOutcome{}));
    if (!outcome) {
      log::warn(log_target::kSyncScheduler, "[Scheduler] Config pull failed: {}", outcome.error().display());
    } else if (outcome->device_not_found) {
      // Only the pairing this pass spoke for: one made while it ran stays.
      const auto& token = service->client.device_token();
      auto cleared = token ? clear_device_registration_of(*state.db, *ctx_.clock, *token) : Result<bool>(false);
      if (cleared && *cleared) {
        log::warn(log_target::kSyncScheduler, "[Scheduler] Device no longer exists in the cloud, unpairing");
        emit_device_unpaired(ctx_.emit);
      } else {
        log::warn(log_target::kSyncScheduler,
                  "[Scheduler] Device not found, but the device was paired again meanwhile");
      }
      return;
    } else if (outcome->applied) {
      if (signal_.config_fingerprint.exchange(outcome->fingerprint) != outcome->fingerprint) {
        domains.insert(domains.end(), {"settings", "profiles", "screen_lock"});
      }
      if (outcome->new_active_profile_id && outcome->new_active_profile_id != profile) {
        profile = outcome->new_active_profile_id;
        adopted = profile;
      }
    }
  }
  // One step behind its barrier; an empty slot is a step this build does not have.
  auto run = [&](const char* name, const auto& step, const auto&... args) {
    if (step) guarded(name, [&] { (void)step(*service, args...); });
  };
  if ((bits & JOB_REQUESTS) && profile) {
    domains.push_back("requests");
    run("time request retry", steps_.retry_unsynced_time_requests, *profile);
    int32_t minutes = 0;
    if (steps_.apply_approved_requests) {
      auto applied = guarded("approved requests", [&] { return steps_.apply_approved_requests(*service, *profile); });
      if (applied && *applied) minutes = **applied;
    }
    run("time request refresh", steps_.refresh_pending_requests, *profile);
    if (minutes != 0) {
      domains.push_back("daily_state");
      bits |= JOB_BUDGET;
    }
  }
  if (bits & JOB_COMMANDS) run("remote commands", steps_.run_remote_commands);
  if (bits & JOB_RESTRICTIONS) run("restrictions pull", steps_.pull_restrictions);
  if (bits & JOB_MESSAGES) domains.push_back("messages");
  if (bits & JOB_BUDGET) {
    bool pushed = false;
    if (profile && steps_.sync_daily_state) {
      auto changed = guarded("daily state", [&] { return steps_.sync_daily_state(*service, *profile); });
      if (changed && *changed) {
        pushed = true;
        if (**changed) domains.push_back("daily_state");
      }
    }
    if (!pushed) run("heartbeat", steps_.send_heartbeat);
    run("time request clean-up", steps_.cleanup_time_requests_daily);
  }
  if (bits & JOB_ACTIVITY) {
    run("activity upload", steps_.flush_activity_events);
    run("site-visit upload", steps_.upload_site_visits);
    if (profile) run("usage-log upload", steps_.push_usage_logs, *profile);
  }
  if (bits & JOB_ACTIVE_APP) {
    run("active application", steps_.report_active_app);
    run("running applications", steps_.push_running_apps);
  }
  if (bits & JOB_OS_ACCOUNT) run("account report", steps_.report_os_account, state.active_profile_id->get());

  if (bits & JOB_PARENT_CHANGES) (void)set_last_sync_at(*state.db, *ctx_.clock);
  if (!domains.empty() || adopted) {
    log::info(log_target::kSyncScheduler, "[Scheduler] ran {}, changed {}", format_job_bits(bits),
              domain_list(domains));
    if (std::find(domains.begin(), domains.end(), "settings") != domains.end() && steps_.apply_dock_policy)
      guarded("Dock policy", [&] { steps_.apply_dock_policy(); });
    emit_cloud_changed(ctx_.emit, domains, adopted);
  } else if (bits & ~JOB_ACTIVE_APP) {
    log::debug(log_target::kSyncScheduler, "[Scheduler] ran {}", format_job_bits(bits));
  }
}

void SyncScheduler::run() {
  for (;;) {
    {
      std::lock_guard lock(stop_mu_);
      if (stopping_) return;
    }
    // The pass's own barrier: nothing it throws ends the scheduler.
    Tick t;
    if (!guarded("pass", [&] { t = tick(); })) t.wait = seconds(2);
    if (t.busy) {
      // Not cut short by notifications: the command holding the flag runs for a while.
      std::unique_lock lock(stop_mu_);
      stop_cv_.wait_for(lock, t.wait, [&] { return stopping_; });
    } else if (t.wait.count() > 0) {
      signal_.wait_for(t.wait);
    }
  }
}

void SyncScheduler::start() {
  thread_ = std::thread([this] {
    name_this_thread("sync-scheduler");
    run();
  });
}

void SyncScheduler::stop() {
  {
    std::lock_guard lock(stop_mu_);
    stopping_ = true;
  }
  cancel_->store(true);
  stop_cv_.notify_all();
  signal_.notify();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::unique_ptr<SyncScheduler> start_sync_scheduler(const SyncContext& context, SyncSteps steps, SyncSignal& signal) {
  auto scheduler = std::make_unique<SyncScheduler>(context, std::move(steps), signal);
  scheduler->start();
  return scheduler;
}

}  // namespace holvanta
