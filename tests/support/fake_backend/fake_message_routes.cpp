// The fake's conversation between a child's devices and the parent: the device's message RPCs and
// the parent's side (a message written in the parent's app) for end-to-end runs.
#include <chrono>
#include <ctime>

#include <fmt/core.h>

#include "fake_backend/fake_backend_impl.hpp"

namespace holvanta::testing {

namespace {

// Microseconds, always six digits and "Z": such times order as text, like the backend's.
std::string message_now() {
  const auto now = std::chrono::system_clock::now();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(micros / 1'000'000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, micros % 1'000'000);
}

// The child a call speaks for: its p_child_id, else the child the device was paired for.
std::string child_of(const Json& body, const FakeDevice& dev) {
  std::string child = text_of(body, "p_child_id");
  return child.empty() ? dev.profile_id.value_or("") : child;
}

}  // namespace

std::optional<HttpAnswer> FakeBackend::Impl::message_rpc(const std::string& name, const Json& body, FakeDevice& dev) {
  Json& messages = rows("messages");
  if (name == "device_send_message") {
    const std::string body_text = text_of(body, "p_body");
    const std::string client_id = text_of(body, "p_client_id");
    if (body_text.empty()) return json_answer(200, {{"success", false}, {"error", "invalid_body"}});
    // A resend of a message the backend already has answers the stored one.
    for (const auto& m : messages)
      if (!client_id.empty() && text_of(m, "client_id") == client_id)
        return json_answer(200, {{"success", true}, {"message", m}});
    Json row = {
        {"id", new_fake_id()},        {"child_id", child_of(body, dev)}, {"device_id", dev.id},    {"sender", "child"},
        {"body", body_text},          {"client_id", client_id},          {"parent_name", nullptr}, {"read_at", nullptr},
        {"created_at", message_now()}};
    messages.push_back(row);
    return json_answer(200, {{"success", true}, {"message", row}});
  }
  if (name == "device_get_messages") {
    const std::string child = child_of(body, dev);
    const std::string after = text_of(body, "p_after");
    const auto limit =
        body.contains("p_limit") && body["p_limit"].is_number_integer() ? body["p_limit"].get<int>() : 200;
    Json out = Json::array();
    for (const auto& m : messages) {
      if (text_of(m, "child_id") != child) continue;
      if (!after.empty() && text_of(m, "created_at") <= after) continue;
      if (static_cast<int>(out.size()) >= limit) break;
      out.push_back(m);
    }
    return json_answer(200, {{"success", true}, {"messages", out}, {"parent_read_up_to", nullptr}});
  }
  if (name == "device_mark_messages_read") {
    const std::string child = child_of(body, dev);
    const std::string up_to = text_of(body, "p_up_to");
    for (auto& m : messages)
      if (text_of(m, "child_id") == child && text_of(m, "sender") == "parent" && m["read_at"].is_null() &&
          text_of(m, "created_at") <= up_to)
        m["read_at"] = message_now();
    return json_answer(200, {{"success", true}});
  }
  return std::nullopt;
}

Json FakeBackend::Impl::add_parent_message(const Json& request) {
  Json row = {{"id", new_fake_id()},
              {"child_id", text_of(request, "child_id")},
              {"device_id", nullptr},
              {"sender", "parent"},
              {"body", text_of(request, "body")},
              {"client_id", nullptr},
              {"parent_name", request.contains("parent_name") ? request["parent_name"] : Json()},
              {"read_at", nullptr},
              {"created_at", message_now()}};
  rows("messages").push_back(row);
  return row;
}

}  // namespace holvanta::testing
