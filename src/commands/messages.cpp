#include "commands/messages.hpp"

#include <mutex>

#include "commands/form_text.hpp"
#include "core/handle.hpp"
#include "family/message_sync.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "store/messages.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/ids.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {

// Held by a message poll, a part of the process state: polls run one at a time, whichever thread
// starts them.
struct MessagePollLock {
  std::mutex mu;
};

}  // namespace

Result<Json> get_messages(AppState& state) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  Database& db = *state.db;
  HV_ASSIGN(auto messages, newest_messages(db, profile, kMessagesShown));
  HV_ASSIGN(auto unread, count_unread_parent_messages(db, profile));
  return wire_json(MessageList{std::move(messages), unread});
}

Result<Json> send_message(const AppHandle& app, AppState& state, std::string_view body) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  std::string text = trim_unicode_space(body);
  if (text.empty() || char_count(text) > kMessageMaxChars) return fail("invalid_body");
  Database& db = *state.db;
  const std::string client_id = new_uuid_v4();
  HV_CHECK(insert_child_message(db, client_id, profile, text, message_time_text(app.clock->wall())));
  HV_ASSIGN(auto stored, load_message_by_client_id(db, client_id));
  if (!stored) return fail("message_not_saved");
  return Json(local_message_to_json(*stored));
}

Result<Json> retry_message(const AppHandle& app, AppState& state, std::string_view client_id) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  HV_ASSIGN(auto changed, reset_message_for_retry(*state.db, profile, client_id, message_time_text(app.clock->wall())));
  return Json(changed > 0);
}

Result<Json> mark_messages_read(const AppHandle& app, AppState& state) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  HV_CHECK(mark_parent_messages_read(*state.db, profile, message_time_text(app.clock->wall())));
  return Json(nullptr);
}

Result<Json> poll_messages(const AppHandle& app, AppState& state) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  Database& db = *state.db;
  HV_ASSIGN(auto config, load_device_config(db));

  std::vector<CloudMessage> incoming;
  if (auto client = paired_client(config, app.process->transport_factory)) {
    std::lock_guard poll(app.process->part<MessagePollLock>().mu);
    auto synced = sync_messages(*client, db, *app.clock, profile);
    if (synced) {
      incoming = std::move(*synced);
    } else {
      log::warn(log_target::kCommandsMessages, "[Messages] Poll failed: {}", synced.error().display());
    }
  }
  HV_ASSIGN(auto unread, count_unread_parent_messages(db, profile));
  PollResult out{unread, {}};
  for (auto& m : incoming) out.incoming.push_back(IncomingMessage{std::move(m.parent_name), std::move(m.body)});
  return wire_json(out);
}

}  // namespace holvanta
