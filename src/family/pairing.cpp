#include "family/pairing.hpp"

#include <unistd.h>

#include <climits>

#include <fmt/core.h>
#include <vector>

#include "monitor/activity_monitor.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "sync/lenient_read.hpp"
#include "sync/supabase_client.hpp"
#include "sync/sync_service.hpp"
#include "util/ids.hpp"

namespace holvanta {

namespace {

// Replaces each invalid UTF-8 sequence by U+FFFD.
std::string valid_utf8(const std::string& in) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    bool ok = len > 0 && i + len <= in.size();
    for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(in[i + k]) >> 6) == 0x2;
    if (ok) {
      out.append(in, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

PairingResult PairingResult::failure(std::string text) {
  PairingResult r;
  r.error = std::move(text);
  return r;
}

Result<PairingRequest> pairing_request_from_json(const Json& j) {
  PairingRequest r;
  if (j.is_array()) {
    // The positional form of the record: its three values in field order.
    if (j.size() != 3) {
      return fail(fmt::format("invalid length {}, expected struct PairingRequest with 3 elements", j.size()),
                  ErrorKind::Parse);
    }
    std::string* fields[] = {&r.code, &r.supabase_url, &r.supabase_anon_key};
    for (size_t i = 0; i < 3; ++i) {
      HV_ASSIGN(*fields[i], read_json<std::string>(j[i]));
    }
    return r;
  }
  JsonObjectReader reader(j, "PairingRequest");
  reader.required("code", r.code)
      .required("supabaseUrl", r.supabase_url)
      .required("supabaseAnonKey", r.supabase_anon_key);
  HV_CHECK(reader.status());
  return r;
}

std::string device_host_name() {
  long max = sysconf(_SC_HOST_NAME_MAX);
  size_t n = (max < 0 || max < 256) ? 255 : static_cast<size_t>(max);
  std::vector<char> buf(n + 1, '\0');
  if (gethostname(buf.data(), n) != 0) return "Unknown Device";
  return valid_utf8(std::string(buf.data()));
}

Result<PairingResult> pair_with_family(AppState& state, const Clock& clock, std::shared_ptr<Transport> http,
                                       const PairingRequest& request) {
  Database& db = *state.db;
  auto client = new_supabase_client(request.supabase_url, request.supabase_anon_key, std::move(http));
  client.add_secret(request.code);

  std::optional<std::string> local_child;
  if (auto profiles = list_profiles(db); profiles && !profiles->empty()) local_child = profiles->front().name;
  const std::string token = new_uuid_v4();
  client.add_secret(token);
  Json body = {{"pairing_code", request.code},
               {"p_device_name", device_host_name()},
               {"p_os_type", "macos"},
               {"p_device_token", token},
               {"p_local_child_name", json_or_null(local_child)}};

  auto reply = client.rpc("register_device_with_code", body, ReadRule::Plain);
  if (!reply) {
    std::string text = reply.error().display();
    if (text.find("Invalid or expired") != std::string::npos) return PairingResult::failure("Invalid pairing code");
    return PairingResult::failure("Registration failed: " + text);
  }
  const Json& r = *reply;
  if (!reply_succeeded(r))
    return PairingResult::failure("Registration failed: " + client.error_text(r, "Unknown error"));

  PairingResult result;
  result.success = true;
  result.device_id = lenient::text(r, "device_id");
  result.profile_id = lenient::text(r, "profile_id");
  result.family_id = lenient::text(r, "family_id");
  result.child_name = lenient::text(r, "child_name");
  if (!result.device_id || !result.family_id) return PairingResult::failure("Registration failed: incomplete reply");

  HV_CHECK(save_pairing(db, clock, request.supabase_url, request.supabase_anon_key, *result.device_id, token,
                        result.profile_id, *result.family_id));

  if (result.child_name) {
    HV_CHECK(update_settings_row(db, [&](SettingsRow& settings) {
      settings.device_name = result.child_name;
      settings.onboarding_completed = true;
    }));
  }
  if (result.profile_id) {
    HV_CHECK(upsert_profile(db, *result.profile_id, result.child_name.value_or("Child"), std::nullopt));
  }
  return result;
}

Status unpair_from_family(AppState& state, ActivityMonitor& monitor, const Clock& clock,
                          std::shared_ptr<Transport> http) {
  Database& db = *state.db;
  HV_ASSIGN(auto config, load_device_config(db));
  if (auto service = service_from(config, std::move(http))) {
    (void)service->client.device_rpc("device_unregister", Json::object(), ReadRule::StatusOnly);
  }
  state.active_profile_id->set(std::nullopt);
  set_monitor_profile(monitor, std::nullopt);
  return clear_device_registration(db, clock);
}

}  // namespace holvanta
