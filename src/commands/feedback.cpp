#include "commands/feedback.hpp"

#include <array>

#include "commands/form_text.hpp"
#include "core/handle.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "sync/supabase_client.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

namespace {
constexpr std::array<std::string_view, 4> kCategories = {"bug", "other", "question", "suggestion"};

}  // namespace

Status check_feedback(std::string_view category, std::string_view message, std::string_view email,
                      std::optional<int16_t> rating) {
  bool known = false;
  for (auto c : kCategories) known = known || c == category;
  if (!known) return fail("invalid_category");
  const size_t chars = char_count(trim_unicode_space(message));
  if (chars < 1 || chars > kFeedbackMaxChars) return fail("invalid_message");
  if (!plausible_email(trim_unicode_space(email))) return fail("invalid_email");
  if (rating && (*rating < 1 || *rating > 5)) return fail("invalid_rating");
  return {};
}

Result<Json> send_feedback(const AppHandle& app, AppState& state, std::string_view category, std::string_view message,
                           std::string_view email, std::optional<int16_t> rating,
                           const std::optional<std::string>& app_version) {
  HV_CHECK(check_feedback(category, message, email, rating));
  HV_ASSIGN(auto config, load_device_config(*state.db));
  const auto client = paired_client(config, app.process->transport_factory);
  if (!client) return fail("not_paired");

  Json params = {{"p_category", category},
                 {"p_message", trim_unicode_space(message)},
                 {"p_email", trim_unicode_space(email)},
                 {"p_rating", rating ? Json(*rating) : Json(nullptr)},
                 {"p_app_version", app_version ? Json(*app_version) : Json(nullptr)}};
  auto reply = client->device_rpc("device_send_feedback", std::move(params), ReadRule::Plain);
  if (!reply) {
    log::warn(log_target::kCommandsFeedback, "[Feedback] send failed: {}", reply.error().display());
    return fail("network");
  }
  if (reply_succeeded(*reply)) return Json(nullptr);
  const std::string refusal = reply_error(*reply).value_or("send_failed");
  log::warn(log_target::kCommandsFeedback, "[Feedback] server refused: {}", client->error_text(*reply, "send_failed"));
  if (refusal.find("rate_limited") != std::string::npos) return fail("rate_limited");
  if (refusal.find("invalid_email") != std::string::npos) return fail("invalid_email");
  return fail("send_failed");
}

}  // namespace holvanta
