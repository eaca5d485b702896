#include "sync/config_pull.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "store/profiles.hpp"
#include "store/screen_lock.hpp"
#include "store/settings.hpp"
#include "sync/cloud_calls.hpp"
#include "sync/lenient_read.hpp"
#include "sync/usage_log_upload.hpp"
#include "sync/weekly_schedule_pull.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

namespace {

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

// SipHash-1-3 with both keys zero, fed piece by piece.
class SipHash13 final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  void write_character(char c) override { add(static_cast<unsigned char>(c)); }
  void write_characters(const char* s, std::size_t length) override {
    for (std::size_t i = 0; i < length; ++i) add(static_cast<unsigned char>(s[i]));
  }

  uint64_t finish() {
    uint64_t last = (static_cast<uint64_t>(length_) << 56) | tail_;
    v3_ ^= last;
    sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= last;
    v2_ ^= 0xff;
    for (int i = 0; i < 3; ++i) sip_round(v0_, v1_, v2_, v3_);
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void add(unsigned char byte) {
    tail_ |= static_cast<uint64_t>(byte) << (8 * (length_ % 8));
    ++length_;
    if (length_ % 8 != 0) return;
    v3_ ^= tail_;
    sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= tail_;
    tail_ = 0;
  }

  uint64_t v0_ = 0x736f6d6570736575ULL, v1_ = 0x646f72616e646f6dULL, v2_ = 0x6c7967656e657261ULL,
           v3_ = 0x7465646279746573ULL;
  uint64_t tail_ = 0;
  uint64_t length_ = 0;
};

// Step 5: the device-wide flags. A flag the reply leaves out is false: the parent's settings are
// complete on every pull.
SyncExpected<SettingsRow> apply_device_flags(Database& db, const Json& reply, const Json& settings) {
  auto row = update_settings_row(db, [&](SettingsRow& r) {
    r.hidden_mode = lenient::boolean(settings, "hidden_mode").value_or(false);
    r.auto_start = lenient::boolean(settings, "auto_start").value_or(false);
    r.pause_requires_pin = lenient::boolean(settings, "pause_requires_pin").value_or(false);
    r.auto_start_timer = lenient::boolean(settings, "auto_start_timer").value_or(false);
    r.auto_update = lenient::boolean(settings, "auto_update").value_or(false);
    r.uninstall_protection_enabled =
        lenient::boolean(reply, "uninstall_protection_enabled")
            .value_or(lenient::boolean(settings, "uninstall_protection_enabled").value_or(true));
    r.onboarding_completed = true;
  });
  if (!row) return std::unexpected(SyncError::db(row.error().message));
  return *row;
}

// Step 7: the profile settings of the configuration's child.
SyncExpected<ProfileSettings> apply_profile_settings(Database& db, const std::string& child, const Json& settings) {
  // The pull brings the whole record: settings that cannot be read are replaced.
  auto saved = update_profile_settings_row(
      db, child,
      [&](ProfileSettings& s) -> Status {
        s.daily_limit_minutes = lenient::int32_low(settings, "daily_limit_minutes").value_or(120);
        s.warning_minutes = lenient::int32_low(settings, "warning_minutes").value_or(10);
        s.time_expired_action = lenient::text(settings, "time_expired_action").value_or("screen");
        s.use_weekly_schedule = lenient::boolean(settings, "use_weekly_schedule").value_or(false);
        s.time_expired_countdown_minutes = lenient::int32_low(settings, "time_expired_countdown_minutes").value_or(5);
        s.show_expired_action_buttons = lenient::boolean(settings, "show_expired_action_buttons").value_or(true);
        if (auto v = lenient::boolean(settings, "pause_on_idle")) s.pause_on_idle = *v;
        if (auto v = lenient::boolean(settings, "track_sites")) s.track_sites = *v;
        if (auto v = lenient::boolean(settings, "eye_break_reminder")) s.eye_break_reminder = *v;
        std::optional<int64_t> idle;
        if (auto secs = lenient::int32_low(settings, "idle_pause_seconds"))
          idle = *secs;
        else if (auto mins = lenient::int32_low(settings, "idle_pause_minutes"))
          idle = static_cast<int64_t>(*mins) * 60;
        if (idle) s.idle_pause_seconds = static_cast<int32_t>(std::clamp<int64_t>(*idle, 10, 3600));
        return {};
      },
      UnreadableSettings::StartFromDefaults);
  if (!saved) return std::unexpected(SyncError::db(saved.error().message));
  return *saved;
}

// Step 8: the screen lock of the configuration's child; a newer local unlock wins and is told to
// the backend.
void apply_screen_lock(const SupabaseClient& client, Database& db, const std::string& child, const Json& settings) {
  auto locked = lenient::boolean(settings, "screen_locked");
  if (!locked) return;
  auto kept_unlocked = save_screen_lock(db, child, *locked, lenient::text(settings, "screen_lock_message"),
                                        lenient::text(settings, "screen_locked_at"));
  if (!kept_unlocked) {
    log::error(log_target::kSupabaseSync, "[Sync] Failed to store screen lock: {}", kept_unlocked.error().message);
    return;
  }
  if (*kept_unlocked) {
    if (auto cleared = clear_screen_lock_in_cloud(client, child); !cleared)
      log::warn(log_target::kSupabaseSync, "[Sync] Could not push local screen unlock: {}", cleared.error().display());
  }
}

// Whether the backend refused a usage log because it no longer has the child: PostgreSQL's
// foreign-key violation on the row's child id. Any other failure (a busy or unreachable backend)
// says nothing about the child.
bool says_child_is_gone(const SyncError& e) {
  return e.kind == SyncError::Kind::Supabase && e.supabase.kind == SupabaseError::Kind::ApiError &&
         e.supabase.code == "23503" && e.supabase.detail.find("child_id") != std::string::npos;
}

// Deletes a local profile the backend no longer has. Its usage logs get one run of the upload
// first: the profile is kept for the next pass while logs wait that the backend could still take,
// and goes only when none is left or the backend says the child is gone there.
void remove_local_profile(const SyncService& service, Database& db, const std::string& id, const EndLogin& end_login) {
  if (end_login) end_login(id);
  auto pushed = push_usage_logs(service, db, id);
  if (!pushed) {
    const SyncError& e = pushed.error();
    if (!says_child_is_gone(e)) {
      log::print("[Sync] Keeping local profile {} until its usage logs are uploaded: {}", reply_excerpt(id),
                 e.display());
      return;
    }
    log::print("[Sync] The backend refuses the usage logs of removed profile {}: {}", reply_excerpt(id), e.display());
  } else if (auto left = unsynced_usage_logs(db, id, 1); !left || !left->empty()) {
    log::print("[Sync] Keeping local profile {} until its usage logs are uploaded", reply_excerpt(id));
    return;
  }
  if (auto st = delete_profile_data(db, id)) {
    log::print("[Sync] Successfully deleted local profile: {}", reply_excerpt(id));
  } else {
    log::print("[Sync] ERROR deleting profile {}: {}", reply_excerpt(id), st.error().message);
  }
}

bool is_local_profile(Database& db, const std::string& id) {
  auto profiles = list_profiles(db);
  if (!profiles) return true;  // unknown: the write itself reports what is wrong
  return std::any_of(profiles->begin(), profiles->end(), [&](const LocalProfile& p) { return p.id == id; });
}

struct CloudChild {
  std::string name;
  std::optional<std::string> avatar_url;
};

// The child rows of the family's list, by id (a later row of an id replaces an earlier one), and
// how many rows could not be read.
struct CloudChildren {
  std::map<std::string, CloudChild> by_id;
  std::vector<std::string> order;  // ids in the order of their last row
  size_t unreadable = 0;
};

CloudChildren read_cloud_children(const Json& cloud) {
  CloudChildren out;
  std::vector<std::string> rows;           // the id of each child row, in list order
  std::map<std::string, size_t> last_row;  // id -> its last row
  for (const auto& p : cloud) {
    if (!p.is_object()) {
      ++out.unreadable;
      continue;
    }
    std::string role = lenient::text(p, "role").value_or("child");
    if (role != "child") {
      log::print("[Sync] Skipping non-child profile: role={}", reply_excerpt(role));
      continue;
    }
    auto id = lenient::text(p, "id");
    auto name = lenient::text(p, "name");
    if (!id || !name) {
      ++out.unreadable;
      continue;
    }
    last_row[*id] = rows.size();
    rows.push_back(*id);
    out.by_id[*id] = {std::move(*name), lenient::text(p, "avatar_url")};
  }
  for (size_t i = 0; i < rows.size(); ++i)
    if (last_row[rows[i]] == i) out.order.push_back(std::move(rows[i]));
  return out;
}

// Step 10: mirrors the family's child profiles. A local profile whose id the list names stays
// (renamed when its name changed). One the list does not name goes, and when the list gives its
// name to another child and it was the pass's profile, that child replaces it; but when any row of
// the list cannot be read nothing is deleted, as the unreadable row may be that profile's. Of two
// children of one name only one is kept here (the local one, else the last listed), since
// two local profiles of one name lose one of them, with its history, at the next start.
SyncExpected<std::optional<std::string>> mirror_profiles(const SyncService& service, Database& db, const Json& cloud,
                                                         const ProfileId& active, const EndLogin& end_login) {
  std::optional<std::string> replacement;
  auto locals = list_profiles(db);
  std::vector<LocalProfile> before = locals ? *locals : std::vector<LocalProfile>{};
  std::set<std::string> local_ids;
  for (const auto& p : before) local_ids.insert(p.id);

  CloudChildren children = read_cloud_children(cloud);
  const bool may_delete = children.unreadable == 0;
  if (!may_delete)
    log::print("[Sync] {} profile row(s) of the reply cannot be read; no local profile is deleted",
               children.unreadable);

  // name -> the one child of that name this device mirrors
  std::map<std::string, std::string> by_name;
  for (const auto& id : children.order) {
    const std::string& name = children.by_id[id].name;
    auto [it, fresh] = by_name.try_emplace(name, id);
    if (!fresh && !local_ids.contains(it->second)) it->second = id;
  }
  std::set<std::string> left_out;
  for (const auto& id : children.order) {
    const std::string& name = children.by_id[id].name;
    if (by_name[name] == id) continue;
    log::print("[Sync] Cloud profile {} has the name of profile {}; only one of them is kept on this device",
               reply_excerpt(id), reply_excerpt(by_name[name]));
    left_out.insert(id);
  }

  // Names that profiles staying here hold without the list naming them.
  std::set<std::string> held;
  for (const auto& local : before) {
    if (local.name == "Parent") {
      held.insert(local.name);
      continue;
    }
    if (children.by_id.contains(local.id)) {
      const auto& cloud_name = children.by_id[local.id].name;
      if (cloud_name != local.name)
        log::print("[Sync] ID match but name differs: local '{}' \u2192 cloud '{}'. Will update.",
                   reply_excerpt(local.name), reply_excerpt(cloud_name));
      continue;
    }
    if (!may_delete) {
      held.insert(local.name);
      continue;
    }
    auto same_name = by_name.find(local.name);
    if (same_name != by_name.end()) {
      log::print("[Sync] Name conflict: local profile '{}' (ID: {}) differs from cloud ID ({}). Deleting local.",
                 reply_excerpt(local.name), reply_excerpt(local.id), reply_excerpt(same_name->second));
      if (active == local.id) {
        log::print("[Sync] NOTICE: Primary profile is being replaced! Switching context to {}",
                   reply_excerpt(same_name->second));
        replacement = same_name->second;
      }
    } else {
      log::print("[Sync] Local profile '{}' ({}) not in cloud. Deleting.", reply_excerpt(local.name),
                 reply_excerpt(local.id));
    }
    remove_local_profile(service, db, local.id, end_login);
  }

  auto after = list_profiles(db);
  if (!after) return std::unexpected(SyncError::db(after.error().message));
  log::print("[Sync] After cleanup: {} local profiles remain", after->size());
  for (const auto& [id, child] : children.by_id) {
    if (left_out.contains(id)) continue;
    if (!local_ids.contains(id) && held.contains(child.name)) {
      log::print("[Sync] Cloud profile {} is not added: a profile here already has its name", reply_excerpt(id));
      continue;
    }
    (void)upsert_profile(db, id, child.name, child.avatar_url);
    log::print("[Sync] Synced profile: {} ({})", reply_excerpt(child.name), reply_excerpt(id));
  }
  return replacement;
}

}  // namespace

SbResult<Json> fetch_device_config(const SupabaseClient& client, const ProfileId& active_profile) {
  Json params = {{"p_active_child_id", active_profile ? Json(*active_profile) : Json(nullptr)}};
  return client.device_rpc("device_get_config", std::move(params), ReadRule::Plain);
}

SyncExpected<AppliedConfig> apply_device_config(const SyncService& service, Database& db, const Json& reply,
                                                const ProfileId& active_profile, const EndLogin& end_login) {
  if (!reply_succeeded(reply)) {
    log::print("[Sync] pull_settings: RPC returned success=false");
    return AppliedConfig{};
  }
  if (auto pin = lenient::text(reply, "parent_pin_hash"); pin && !pin->empty()) {
    if (auto st = save_pin_hash(db, *pin))
      log::print("[Sync] Successfully synced parent_pin_hash from cloud.");
    else
      log::print("[Sync] Failed to update parent pin hash from cloud: {}", st.error().message);
  }
  auto question = lenient::text(reply, "secret_question");
  auto answer = lenient::text(reply, "secret_answer_hash");
  if (question && answer && !question->empty() && !answer->empty()) {
    if (auto st = save_secret_question(db, *question, *answer))
      log::print("[Sync] Successfully synced secret Q&A from cloud.");
    else
      log::print("[Sync] Failed to sync secret Q&A from cloud: {}", st.error().message);
  }

  // The family's profiles first: settings may name a child this device learns of in this reply.
  AppliedConfig out{true, std::nullopt};
  if (reply.contains("profiles") && reply["profiles"].is_array()) {
    HV_ASSIGN(auto replacement, mirror_profiles(service, db, reply["profiles"], active_profile, end_login));
    out.new_active_profile_id = replacement;
  }

  const Json* settings = nullptr;
  if (!reply.contains("settings")) {
    log::print("[Sync] pull_settings: NO settings field in RPC response!");
  } else {
    log::print("[Sync] pull_settings: settings field found, is_null: {}", reply["settings"].is_null());
    if (!reply["settings"].is_null()) settings = &reply["settings"];
  }
  if (settings) {
    static const Json kNoSettings = Json::object();
    const Json& s = settings->is_object() ? *settings : kNoSettings;
    HV_ASSIGN(auto flags, apply_device_flags(db, reply, s));
    std::string child = lenient::text(reply, "child_id").value_or("");
    log::print("[Sync] pull_settings: child_id from RPC: '{}'", reply_excerpt(child));
    if (child.empty()) {
      log::print("[Sync] WARNING: child_id is empty, profile settings NOT updated!");
    } else if (!is_local_profile(db, child)) {
      // Its settings cannot be stored before the profile exists; a later pull that lists it brings them.
      log::print("[Sync] Profile {} is not on this device, its settings wait for a later pull", reply_excerpt(child));
    } else {
      HV_ASSIGN(auto ps, apply_profile_settings(db, child, s));
      apply_screen_lock(service.client, db, child, s);
      log::print(
          "[Sync] Updated settings for profile {}: limit={}, warning={}, action={}, weekly={}, hidden={}, "
          "auto_start={}, pause_pin={}, auto_start_timer={}",
          reply_excerpt(child), ps.daily_limit_minutes, ps.warning_minutes, reply_excerpt(ps.time_expired_action),
          ps.use_weekly_schedule, flags.hidden_mode, flags.auto_start, flags.pause_requires_pin,
          flags.auto_start_timer);
    }
  }
  return out;
}

SyncExpected<AppliedConfig> pull_settings(const SyncService& service, Database& db, const ProfileId& active_profile,
                                          const EndLogin& end_login) {
  auto reply = fetch_device_config(service.client, active_profile);
  if (!reply) return std::unexpected(SyncError::from(reply.error()));
  return apply_device_config(service, db, *reply, active_profile, end_login);
}

SyncExpected<ConfigPullOutcome> pull_config(const SyncService& service, Database& db, const ProfileId& active_profile,
                                            const EndLogin& end_login) {
  auto reply = fetch_device_config(service.client, active_profile);
  if (!reply) return std::unexpected(SyncError::from(reply.error()));
  ConfigPullOutcome out;
  if (!reply_succeeded(*reply)) {
    const Json* error = lenient::member(*reply, "error");
    out.device_not_found = error && error->is_string() &&
                           error->get_ref<const std::string&>().find("Device not found") != std::string::npos;
    return out;
  }
  HV_ASSIGN(auto applied, apply_device_config(service, db, *reply, active_profile, end_login));
  SyncExpected<std::vector<WeeklyScheduleEntry>> schedule = std::vector<WeeklyScheduleEntry>{};
  if (applied.new_active_profile_id) {
    schedule = pull_weekly_schedule(service, db, *applied.new_active_profile_id, std::nullopt);
  } else if (active_profile) {
    schedule = write_weekly_schedule(db, *active_profile, *reply);
  }
  out.schedule_entries = schedule ? static_cast<uint32_t>(schedule->size()) : 0;
  out.fingerprint = config_fingerprint(*reply);
  out.applied = true;
  out.new_active_profile_id = applied.new_active_profile_id;
  return out;
}

uint64_t config_fingerprint(const Json& reply) {
  // The compact text is hashed as the serializer writes it: a reply of megabytes is never copied.
  auto hash = std::make_shared<SipHash13>();
  nlohmann::detail::serializer<Json> text(hash, ' ', nlohmann::detail::error_handler_t::replace);
  text.dump(reply, false, false, 0);
  hash->write_character(static_cast<char>(0xFF));
  return hash->finish();
}

}  // namespace holvanta
