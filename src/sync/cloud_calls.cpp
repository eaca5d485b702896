#include "sync/cloud_calls.hpp"

#include <set>

#include "store/profiles.hpp"
#include "sync/lenient_read.hpp"
#include "util/json.hpp"
#include "util/log.hpp"

namespace holvanta {

namespace {

SbResult<Json> read_plain(const SbResult<HttpResponse>& reply) {
  HV_ASSIGN(const HttpResponse& response, reply);
  return read_reply(response, ReadRule::Plain);
}

}  // namespace

SbResult<Json> set_parent_pin_in_cloud(const SupabaseClient& client, std::string_view pin,
                                       const std::optional<std::string>& secret_question,
                                       const std::optional<std::string>& secret_answer,
                                       const std::optional<PinProof>& proof) {
  if (!client.device_token()) return std::unexpected(SupabaseError::not_registered());
  // What a refusal quotes back of these stays out of its error text.
  SupabaseClient call = client;
  call.add_secret(std::string(pin));
  if (secret_answer) call.add_secret(*secret_answer);
  if (proof) call.add_secret(proof->value);
  Json body = Json::object();
  body["p_pin"] = std::string(pin);
  if (secret_question && secret_answer) {
    body["p_secret_question"] = *secret_question;
    body["p_secret_answer"] = *secret_answer;
  }
  const Json short_body = body;
  if (proof) {
    body[proof->kind == PinProof::Kind::CurrentPin ? "p_current_pin" : "p_recovery_answer"] = proof->value;
  }
  auto reply = call.device_rpc_raw("device_set_parent_pin", body);
  if (reply && reply->status == 404 && proof) reply = call.device_rpc_raw("device_set_parent_pin", short_body);
  HV_ASSIGN(auto value, read_plain(reply));
  // Only an explicit refusal fails: the older backend answers without "success".
  if (lenient::boolean(value, "success") == false) return call.success(std::move(value), "unknown");
  return value;
}

SbResult<Json> clear_screen_lock_in_cloud(const SupabaseClient& client, std::string_view profile_id) {
  return client.device_rpc("device_clear_screen_lock", Json{{"p_child_id", std::string(profile_id)}}, ReadRule::Plain);
}

SbResult<Json> delete_profile_in_cloud(const SupabaseClient& client, std::string_view profile_id) {
  return client.device_rpc("device_delete_profile", Json{{"p_id", std::string(profile_id)}}, ReadRule::Plain);
}

SbResult<Json> get_child_usage_in_cloud(const SupabaseClient& client, std::string_view child_id, std::string_view from,
                                        std::string_view to) {
  Json params = {{"p_child_id", std::string(child_id)}, {"p_from", std::string(from)}, {"p_to", std::string(to)}};
  return client.device_rpc("device_get_child_usage", std::move(params), ReadRule::Plain);
}

SbResult<void> enqueue_notification(const SupabaseClient& client, std::string_view kind, const Json& params,
                                    std::string_view click_url) {
  Json body = {{"p_type", kind}, {"p_params", params}, {"p_click_url", click_url}};
  HV_CHECK(client.device_rpc("device_enqueue_notification", std::move(body), ReadRule::StatusOnly));
  return {};
}

SyncExpected<void> push_profiles(const SupabaseClient& client, Database& db) {
  auto config = load_device_config(db);
  if (!config) return std::unexpected(SyncError::db(config.error().message));
  if (!config->family_id) {
    log::print("[Sync] push_profiles: No family_id, skipping");
    return {};
  }
  const std::string& family = *config->family_id;

  std::set<std::string> cloud_ids;
  auto rows = client.rest("GET", "profiles", "family_id=eq." + postgrest_value(family) + "&role=eq.child", nullptr,
                          ReadRule::Plain);
  bool fetched = rows && rows->is_array();
  if (fetched) {
    for (const auto& row : *rows) {
      auto id = lenient::text(row, "id");
      const bool complete =
          id && lenient::member(row, "name") && lenient::member(row, "role") && lenient::member(row, "created_at");
      if (!complete) {
        fetched = false;
        break;
      }
      cloud_ids.insert(*id);
    }
  }
  if (!fetched) {
    log::print("[Sync] push_profiles: Could not fetch cloud profiles, will push all");
    cloud_ids.clear();
  }

  auto locals = list_profiles(db);
  if (!locals) return std::unexpected(SyncError::db(locals.error().message));
  log::print("[Sync] push_profiles: Found {} local profiles, {} already in cloud", locals->size(), cloud_ids.size());

  int pushed = 0;
  int skipped = 0;
  for (const auto& p : *locals) {
    if (p.name == "Parent") {
      log::print("[Sync] Skipping 'Parent' profile: {}", reply_excerpt(p.id));
      ++skipped;
    } else if (p.name == "Child") {
      log::print("[Sync] Skipping default 'Child' profile: {}", reply_excerpt(p.id));
      ++skipped;
    } else if (cloud_ids.contains(p.id)) {
      log::print("[Sync] Skipping cloud profile: {} ({})", reply_excerpt(p.name), reply_excerpt(p.id));
      ++skipped;
    } else {
      Json params = {{"p_id", p.id}, {"p_family_id", family}, {"p_name", p.name}};
      params["p_avatar_url"] = json_or_null(p.avatar_url);
      auto sent = client.device_rpc("device_upsert_profile", std::move(params), ReadRule::Plain);
      if (!sent) {
        log::print("[Sync] ERROR: {}",
                   fmt::format("Failed to push profile {}: {}", reply_excerpt(p.name), sent.error().display()));
        return std::unexpected(SyncError::from(sent.error()));
      }
      log::print("[Sync] Successfully pushed profile: {} ({})", reply_excerpt(p.name), reply_excerpt(p.id));
      ++pushed;
    }
  }
  log::print("[Sync] push_profiles completed: {} success, {} errors, {} skipped", pushed, 0, skipped);
  return {};
}

}  // namespace holvanta
