// The message commands: the active profile's conversation with the parent.
//
// - `get_messages`: {"messages": the newest 300 as LocalMessage in ascending order, "unread": the
//   parent messages not read yet}.
// - `send_message`: trims the body (Unicode white space); empty or over 1000 characters is
//   "invalid_body". Stores it unsent under a new client id and answers the stored LocalMessage
//   ("message_not_saved" when it cannot be read back). Nothing is sent here.
// - `retry_message`: clears the error of the profile's unsent message and renews its time, so the
//   next poll sends it; true when a message was reset.
// - `mark_messages_read`: marks every unread parent message read now, to be reported by the poll.
// - `poll_messages`: on a paired device, runs the exchange with the backend under the process-wide
//   message-poll lock (two polls never overlap); its failures are only logged ("[Messages] Poll
//   failed: {}"). Answers {"incoming": [{"parentName", "body"}] of the new parent messages,
//   "unread"}.
// Every command fails with "No active profile" without one, and with the store's text when the
// store fails. The local commands run on the main thread and hold the database lock per statement.
#pragma once

#include <string_view>
#include <vector>

#include "store/messages.hpp"
#include "util/error.hpp"
#include "util/json_fwd.hpp"
#include "util/wire.hpp"

namespace holvanta {

struct AppHandle;
class AppState;

inline constexpr size_t kMessageMaxChars = 1000;

// The reply of `get_messages`.
struct MessageList {
  std::vector<LocalMessage> messages;
  int64_t unread = 0;
};

template <>
struct WireRecord<MessageList> {
  static constexpr std::string_view name = "MessageList";
  static constexpr auto fields = std::tuple{
      wire_field("messages", &MessageList::messages),
      wire_field("unread", &MessageList::unread),
  };
};

// A parent message that arrived with a poll.
struct IncomingMessage {
  std::optional<std::string> parent_name;
  std::string body;
};

template <>
struct WireRecord<IncomingMessage> {
  static constexpr std::string_view name = "IncomingMessage";
  static constexpr auto fields = std::tuple{
      wire_field("parentName", &IncomingMessage::parent_name),
      wire_field("body", &IncomingMessage::body),
  };
};

// The reply of `poll_messages`.
struct PollResult {
  int64_t unread = 0;
  std::vector<IncomingMessage> incoming;
};

template <>
struct WireRecord<PollResult> {
  static constexpr std::string_view name = "PollResult";
  static constexpr auto fields = std::tuple{
      wire_field("unread", &PollResult::unread),
      wire_field("incoming", &PollResult::incoming),
  };
};
inline constexpr int64_t kMessagesShown = 300;

Result<Json> get_messages(AppState& state);
Result<Json> send_message(const AppHandle& app, AppState& state, std::string_view body);
Result<Json> retry_message(const AppHandle& app, AppState& state, std::string_view client_id);
Result<Json> mark_messages_read(const AppHandle& app, AppState& state);
Result<Json> poll_messages(const AppHandle& app, AppState& state);

}  // namespace holvanta
