// The fake's sync routes: configuration, schedules, profiles, time requests, uploads, application
// lists and restrictions, with the parent's side kept as tables of JSON rows.
#include <cctype>
#include <ctime>

#include <fmt/core.h>

#include "fake_backend/fake_backend_impl.hpp"

namespace holvanta::testing {

namespace {

std::string percent_decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The values of a PostgREST filter such as "family_id=eq.f&role=eq.child" or "id=in.(a,b)",
// percent-decoded as PostgREST reads them.
std::map<std::string, std::string> filters(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    std::string part = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = part.find('=');
    if (eq != std::string::npos) out[percent_decoded(part.substr(0, eq))] = percent_decoded(part.substr(eq + 1));
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return out;
}

// The items of "in.(a,"b,c")": double-quoted items may hold commas, with backslash escapes.
std::vector<std::string> in_list(const std::string& filter) {
  std::vector<std::string> ids;
  if (filter.rfind("in.(", 0) != 0 || filter.back() != ')') return ids;
  const std::string inner = filter.substr(4, filter.size() - 5);
  std::string item;
  bool quoted = false;
  for (size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (quoted && c == '\\' && i + 1 < inner.size()) {
      item += inner[++i];
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      ids.push_back(std::move(item));
      item.clear();
    } else {
      item += c;
    }
  }
  if (!inner.empty()) ids.push_back(std::move(item));
  return ids;
}

Json* find_row(Json& rows, const std::string& id) {
  for (auto& r : rows)
    if (r.value("id", std::string()) == id) return &r;
  return nullptr;
}

// Replaces the row whose `key` equals the new row's, or appends it.
void upsert(Json& rows, const Json& row, const char* key) {
  for (auto& r : rows)
    if (r.value(key, Json()) == row.value(key, Json())) {
      r = row;
      return;
    }
  rows.push_back(row);
}

template <typename Pred>
void erase_rows(Json& rows, Pred pred) {
  Json kept = Json::array();
  for (auto& r : rows)
    if (!pred(r)) kept.push_back(std::move(r));
  rows = std::move(kept);
}

HttpAnswer no_content() { return HttpAnswer{204, "", {}}; }

}  // namespace

std::string fake_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

Json& FakeBackend::Impl::rows(const std::string& table) {
  Json& t = tables[table];
  if (!t.is_array()) t = Json::array();
  return t;
}

FakeDevice* FakeBackend::Impl::device_by_header(const RecordedRequest& request) {
  auto token = request.header("x-device-token");
  if (!token) return nullptr;
  for (auto& d : devices)
    if (d.token == *token) return &d;
  return nullptr;
}

std::optional<HttpAnswer> FakeBackend::Impl::tokenless_rpc(const std::string& name, const RecordedRequest& request) {
  if (name != "cleanup_old_time_requests") return std::nullopt;
  FakeDevice* device = device_by_header(request);
  if (!device) return json_answer(401, {{"message", "device token required"}});
  std::string day_start = text_of(request.json, "p_day_start");
  // Answered requests of earlier days go; pending ones stay for the parent.
  erase_rows(rows("time_requests"), [&](const Json& r) {
    return r.value("device_id", std::string()) == device->id && r.value("status", std::string()) != "pending" &&
           !day_start.empty() && r.value("created_at", std::string()) < day_start;
  });
  return no_content();
}

std::optional<HttpAnswer> FakeBackend::Impl::sync_rpc(const std::string& name, const Json& body, FakeDevice& dev) {
  if (name == "device_get_config") {
    std::string child = text_of(body, "p_active_child_id");
    bool known = false;
    for (const auto& p : rows("profiles"))
      if (p.value("id", std::string()) == child && p.value("family_id", std::string()) == dev.family_id) known = true;
    if (!known) child = dev.profile_id.value_or("");
    Json profiles = Json::array();
    for (const auto& p : rows("profiles"))
      if (p.value("family_id", std::string()) == dev.family_id)
        profiles.push_back(
            {{"id", p["id"]}, {"name", p["name"]}, {"avatar_url", p.value("avatar_url", Json())}, {"role", p["role"]}});
    Json reply = {{"success", true}, {"profiles", profiles}};
    if (!child.empty()) {
      reply["child_id"] = child;
      auto s = child_settings.find(child);
      reply["settings"] = s == child_settings.end() ? Json(nullptr) : s->second;
      auto w = schedules.find(child);
      reply["weekly_schedule"] = w == schedules.end() ? Json::array() : w->second;
    }
    for (const auto& [k, v] : config_extra.items()) reply[k] = v;
    return json_answer(200, reply);
  }
  if (name == "device_clear_screen_lock") {
    auto s = child_settings.find(text_of(body, "p_child_id"));
    if (s != child_settings.end() && s->second.is_object()) s->second["screen_locked"] = false;
    return json_answer(200, {{"success", true}});
  }
  if (name == "device_get_approved_requests") {
    Json out = Json::array();
    for (const auto& r : rows("time_requests"))
      if (r.value("child_id", std::string()) == text_of(body, "p_child_id") &&
          r.value("status", std::string()) == "approved" && !r.value("applied", false))
        out.push_back({{"id", r["id"]},
                       {"child_id", r["child_id"]},
                       {"requested_minutes", r["requested_minutes"]},
                       {"reason", r.value("reason", Json())}});
    return json_answer(200, {{"success", true}, {"requests", out}});
  }
  if (name == "device_mark_request_applied") {
    std::string id = text_of(body, "p_request_id");
    if (Json* r = find_row(rows("time_requests"), id)) (*r)["applied"] = true;
    ++applied_marks[id];
    return json_answer(200, {{"success", true}});
  }
  if (name == "device_insert_activity_events" || name == "device_insert_site_visits") {
    const char* key = name == "device_insert_activity_events" ? "p_events" : "p_visits";
    if (!body.contains(key) || !body[key].is_array()) return json_answer(400, {{"message", "array expected"}});
    Json& table = rows(name == "device_insert_activity_events" ? "activity_events" : "site_visits");
    for (Json row : body[key]) {
      row["device_id"] = dev.id;
      if (body.contains("p_status")) row["status"] = body["p_status"];
      table.push_back(std::move(row));
    }
    if (key == std::string("p_visits")) return no_content();
    return json_answer(200, body[key].size());
  }
  if (name == "device_upsert_active_app") {
    Json row = body;
    row.erase("p_device_token");
    row["device_id"] = dev.id;
    upsert(rows("active_apps"), row, "device_id");
    return no_content();
  }
  if (name == "device_set_running_apps") {
    upsert(rows("running_apps"), {{"device_id", dev.id}, {"apps", body.value("p_apps", Json::array())}}, "device_id");
    return no_content();
  }
  if (name == "device_upsert_installed_apps") {
    Json apps = body.value("p_apps", Json::array());
    for (Json app : apps) {
      app["device_id"] = dev.id;
      upsert(rows("installed_apps"), app, "app_id");
    }
    return json_answer(200, apps.size());
  }
  if (name == "device_report_os_account") {
    upsert(rows("os_accounts"), {{"device_id", dev.id}, {"is_admin", body.value("p_is_admin", Json())}}, "device_id");
    return no_content();
  }
  if (name == "device_upsert_profile") {
    Json row = {{"id", text_of(body, "p_id")},
                {"family_id", text_of(body, "p_family_id")},
                {"name", text_of(body, "p_name")},
                {"email", nullptr},
                {"role", "child"},
                {"avatar_url", body.value("p_avatar_url", Json())},
                {"created_at", fake_now()}};
    upsert(rows("profiles"), row, "id");
    return json_answer(200, {{"success", true}});
  }
  if (name == "device_fetch_app_restrictions") {
    auto r = restrictions.find(text_of(body, "p_child_id"));
    return json_answer(200, r == restrictions.end() ? Json::array() : r->second);
  }
  return std::nullopt;
}

HttpAnswer FakeBackend::Impl::rest(const RecordedRequest& request) {
  static const std::string prefix = "/rest/v1/";
  std::string table = request.path.rfind(prefix, 0) == 0 ? request.path.substr(prefix.size()) : std::string();
  FakeDevice* device = device_by_header(request);
  if (table.empty() || table.find('/') != std::string::npos)
    return json_answer(404, {{"code", "PGRST205"}, {"message", "not found"}});
  if (!device) return json_answer(401, {{"message", "device token required"}});
  auto filter = filters(request.query);
  const Json& body = request.json;

  if (table == "profiles" && request.method == "GET") {
    Json out = Json::array();
    for (const auto& p : rows("profiles"))
      if ("eq." + p.value("family_id", std::string()) == filter["family_id"] &&
          "eq." + p.value("role", std::string()) == filter["role"])
        out.push_back(p);
    return json_answer(200, out);
  }
  if (table == "time_requests" && request.method == "POST") {
    if (!body.is_object()) return json_answer(400, {{"message", "object expected"}});
    std::string child = text_of(body, "child_id");
    for (const auto& r : rows("time_requests"))
      if (r.value("child_id", std::string()) == child && r.value("status", std::string()) == "pending")
        return json_answer(409, {{"code", "P0001"}, {"message", "time_request_pending"}});
    Json row = body;
    row["id"] = new_fake_id();
    row["created_at"] = fake_now();
    row["responded_at"] = nullptr;
    row["responded_by"] = nullptr;
    rows("time_requests").push_back(row);
    return json_answer(201, Json::array({row}));
  }
  if (table == "time_requests" && request.method == "GET") {
    Json out = Json::array();
    if (filter.contains("id")) {
      for (const auto& id : in_list(filter["id"]))
        if (Json* r = find_row(rows("time_requests"), id)) out.push_back(*r);
      return json_answer(200, out);
    }
    // device_id, child_id and status as "eq." filters, newest first.
    for (auto it = rows("time_requests").rbegin(); it != rows("time_requests").rend(); ++it) {
      bool match = true;
      for (const char* key : {"device_id", "child_id", "status"})
        if (filter.contains(key) && "eq." + it->value(key, std::string()) != filter[key]) match = false;
      if (match) out.push_back(*it);
    }
    if (filter["limit"] == "1" && out.size() > 1) out = Json::array({out[0]});
    return json_answer(200, out);
  }
  if (table == "time_requests" && request.method == "PATCH") {
    std::string id = filter["id"].rfind("eq.", 0) == 0 ? filter["id"].substr(3) : std::string();
    Json* r = find_row(rows("time_requests"), id);
    if (!r || (*r)["status"] != "pending" || !body.is_object()) return json_answer(200, Json::array());
    for (const auto& [k, v] : body.items()) (*r)[k] = v;
    return json_answer(200, Json::array({*r}));
  }
  if (table == "usage_logs" && request.method == "POST") {
    if (!body.is_object()) return json_answer(400, {{"message", "object expected"}});
    const std::string child = text_of(body, "child_id");
    if (!find_row(rows("profiles"), child))
      return json_answer(409, {{"code", "23503"},
                               {"details", "Key (child_id)=(" + child + ") is not present in table \"profiles\"."},
                               {"hint", nullptr},
                               {"message",
                                "insert or update on table \"usage_logs\" violates foreign key constraint "
                                "\"usage_logs_child_id_fkey\""}});
    Json row = body;
    row["id"] = new_fake_id();
    row["synced_at"] = fake_now();
    rows("usage_logs").push_back(row);
    return json_answer(201, Json::array({row}));
  }
  return json_answer(404, {{"code", "PGRST205"}, {"message", "not found"}});
}

// --- The test's side --------------------------------------------------------------------------

Json FakeBackend::table(const std::string& name) const {
  std::lock_guard lock(impl_->mu);
  return impl_->rows(name);
}

void FakeBackend::add_profile(const std::string& family_id, const std::string& id, const std::string& name,
                              const std::string& role, std::optional<std::string> avatar_url) {
  std::lock_guard lock(impl_->mu);
  upsert(impl_->rows("profiles"),
         {{"id", id},
          {"family_id", family_id},
          {"name", name},
          {"email", nullptr},
          {"role", role},
          {"avatar_url", avatar_url ? Json(*avatar_url) : Json(nullptr)},
          {"created_at", fake_now()}},
         "id");
}

void FakeBackend::remove_profile(const std::string& id) {
  std::lock_guard lock(impl_->mu);
  erase_rows(impl_->rows("profiles"), [&](const Json& r) { return r.value("id", std::string()) == id; });
}

void FakeBackend::set_config(Json top_level) {
  std::lock_guard lock(impl_->mu);
  impl_->config_extra = std::move(top_level);
}

void FakeBackend::set_child_settings(const std::string& child_id, Json settings) {
  std::lock_guard lock(impl_->mu);
  impl_->child_settings[child_id] = std::move(settings);
}

void FakeBackend::set_weekly_schedule(const std::string& child_id, Json rows) {
  std::lock_guard lock(impl_->mu);
  impl_->schedules[child_id] = std::move(rows);
}

void FakeBackend::set_restrictions(const std::string& child_id, Json rows) {
  std::lock_guard lock(impl_->mu);
  impl_->restrictions[child_id] = std::move(rows);
}

std::string FakeBackend::add_time_request(Json row) {
  std::lock_guard lock(impl_->mu);
  if (!row.contains("id")) row["id"] = new_fake_id();
  if (!row.contains("status")) row["status"] = "pending";
  if (!row.contains("created_at")) row["created_at"] = fake_now();
  impl_->rows("time_requests").push_back(row);
  return row["id"].get<std::string>();
}

void FakeBackend::answer_time_request(const std::string& id, const std::string& status) {
  std::lock_guard lock(impl_->mu);
  if (Json* r = find_row(impl_->rows("time_requests"), id)) {
    (*r)["status"] = status;
    (*r)["responded_at"] = fake_now();
  }
}

std::map<std::string, int> FakeBackend::applied_marks() const {
  std::lock_guard lock(impl_->mu);
  return impl_->applied_marks;
}

}  // namespace holvanta::testing
