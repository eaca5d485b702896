#include "family/exit_flush.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/process_state.hpp"
#include "family/notifications.hpp"
#include "monitor/activity_monitor.hpp"
#include "store/app_state.hpp"
#include "store/daily_state.hpp"
#include "store/device_config.hpp"
#include "store/profiles.hpp"
#include "sync/activity_upload.hpp"
#include "sync/daily_state_push.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

namespace {
// The service whose every request ends within `step` from now.
SyncService bounded(const SyncService& service, std::chrono::milliseconds step) {
  SyncService out = service;
  out.client.set_deadline(std::chrono::steady_clock::now() + step);
  return out;
}

std::optional<std::string> child_name_of(Database& db, const std::optional<std::string>& active) {
  if (!active) return std::nullopt;
  auto profiles = list_profiles(db);
  if (!profiles) return std::nullopt;
  for (const auto& p : *profiles)
    if (p.id == *active) return p.name;
  return std::nullopt;
}

bool timed_out(const SyncError& e) { return e.kind == SyncError::Kind::Supabase && e.supabase.timed_out; }

}  // namespace

void exit_flush(const FamilyContext& ctx, ActivityMonitor* monitor, std::chrono::milliseconds step) {
  Database& db = *ctx.state->db;
  auto config = load_device_config(db);
  if (!config) return;
  const auto paired = paired_service(*config, ctx.process->transport_factory);
  if (!paired) return;
  const std::optional<std::string> active = ctx.state->active_profile_id->get();
  const std::optional<std::string> child = active ? active : config->profile_id;
  if (!child) return;
  auto day = today_daily_state(db, *ctx.clock, *child);
  if (!day) return;
  const SyncService& service = *paired;

  if (auto pushed = push_daily_state(bounded(service, step).client, *day, child, ctx.process->session_flags); pushed) {
    log::print("[Shutdown] Offline daily_state pushed");
  } else if (timed_out(pushed.error())) {
    log::eprint("[Shutdown] push_daily_state timed out");
  } else {
    log::eprint("[Shutdown] push_daily_state error: {}", pushed.error().display());
  }

  enqueue_parent_notification(bounded(service, step), "child_app_stopped", Json::object(), child_name_of(db, active),
                              kNotificationClickUrl);

  if (monitor) {
    std::vector<ActivitySegment> segments = take_activity_events(*monitor);
    if (!segments.empty()) {
      auto inserted = insert_activity_events(bounded(service, step), serialize_activity_events(segments));
      if (inserted) {
        log::print("[Shutdown] Activity flush: {} rows", *inserted);
      } else {
        if (inserted.error().timed_out) {
          log::eprint("[Shutdown] Activity flush timed out");
        } else {
          log::eprint("[Shutdown] Activity flush error: {}", SyncError::from(inserted.error()).display());
        }
        requeue_activity_events(*monitor, std::move(segments));
      }
    }
  }

  auto offline = bounded(service, step).client.device_rpc("device_mark_offline", Json::object(), ReadRule::Plain);
  if (!offline && !offline.error().timed_out)
    log::warn(log_target::kSupabaseSync, "[Sync] mark_offline failed: {}", offline.error().display());
}

bool run_bounded_exit_flush(const FamilyContext& ctx, std::shared_ptr<ActivityMonitor> monitor,
                            const ExitFlushLimits& limits) {
  struct Done {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;  // guarded by mu
  };
  auto done = std::make_shared<Done>();
  const std::chrono::milliseconds step = limits.step;
  auto finished = limits.finished;
  try {
    std::thread([ctx, monitor, done, step, finished] {
      try {
        exit_flush(ctx, monitor.get(), step);
      } catch (const std::exception& e) {
        log::error(log_target::kCommandsSupabase, "[Shutdown] exit flush failed: {}", e.what());
      } catch (...) {
        log::error(log_target::kCommandsSupabase, "[Shutdown] exit flush failed");
      }
      {
        std::lock_guard lock(done->mu);
        done->done = true;
      }
      done->cv.notify_all();
      if (finished) finished();
    }).detach();
  } catch (const std::system_error& e) {
    // Without a thread there is no flush; the local steps are done and nothing is lost that the
    // next start does not send.
    log::error(log_target::kCommandsSupabase, "[Shutdown] no thread for the exit flush: {}", e.what());
    if (finished) finished();
    return true;
  }
  std::unique_lock lock(done->mu);
  return done->cv.wait_for(lock, limits.wait, [&] { return done->done; });
}

}  // namespace holvanta
