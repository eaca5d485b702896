// The feedback command: the parent's bug report, question or suggestion to the backend.
//
// `send_feedback` checks the form in this order, the first failure deciding the reply:
// "invalid_category" (exactly "bug", "other", "question" or "suggestion"), "invalid_message"
// (1 to 5000 characters after trimming), "invalid_email" (`plausible_email` after trimming),
// "invalid_rating" (1 to 5 when given). Then, on a paired device only ("not_paired" otherwise),
// it sends "device_send_feedback" with the trimmed texts and answers null when the backend says
// success. A request that fails, a status outside 200..299 or a body that is not JSON is
// "network" (logged "[Feedback] send failed: {}"); a refusal is logged "[Feedback] server refused:
// {}" and answered "rate_limited" or "invalid_email" when its text names them, else
// "send_failed". Nothing is stored, queued or retried. Runs as a task; no lock across the request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class AppState;

inline constexpr size_t kFeedbackMaxChars = 5000;

// The form check alone: the first failing rule's text, or success.
Status check_feedback(std::string_view category, std::string_view message, std::string_view email,
                      std::optional<int16_t> rating);

Result<Json> send_feedback(const AppHandle& app, AppState& state, std::string_view category, std::string_view message,
                           std::string_view email, std::optional<int16_t> rating,
                           const std::optional<std::string>& app_version);

}  // namespace holvanta
